// Describing the resources of a large photo and laying out its tile pack: 16,384 tiles
// (a 32768 × 32768 photo) whose checksums are already cached, as they are from the second
// save on, once all distinct and once all sharing one storage cell (every one a duplicate).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "layer-core/package_layout/resource_descriptors.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/raster_storage/tile_storage_cell.h"

namespace quib {
namespace {

constexpr std::size_t kTiles = 16'384;

std::shared_ptr<const TileStorageCell> cell_of(std::uint32_t seed) {
  std::vector<std::uint8_t> block(64);
  for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(seed = seed * 1664525u + 1013904223u);
  return new_resident_tile_cell(std::make_shared<const std::vector<std::uint8_t>>(std::move(block)));
}

PackageInventory tile_inventory(bool shared_cell) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  std::shared_ptr<const TileStorageCell> shared = cell_of(1);
  for (std::uint32_t i = 0; i < kTiles; ++i) {
    auto tile = std::make_shared<RasterTile>();
    tile->uuid = new_random_identity();
    tile->storage = shared_cell ? shared : cell_of(i + 2);
    tile->descriptor = {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8};
    ImmutableResource resource{tile_owner(tile), tile->uuid,
                               PackageJson::object({{"alpha", PackageJson::text("straight")},
                                                    {"channels", PackageJson::text("rgba")},
                                                    {"depth", PackageJson::text("u8")},
                                                    {"transfer", PackageJson::text("profile")}}),
                               "quib.raster-tile/1", "quib.lz4-tile/1"};
    if (!register_immutable_resource(inventory, std::move(resource))) std::abort();
  }
  return inventory;
}

void BM_WriteResourceDescriptors(benchmark::State& state) {
  PackageInventory inventory = tile_inventory(state.range(0) != 0);
  CancelFlag cancel;
  if (!write_resource_descriptors(inventory, cancel)) std::abort();  // fills the checksums
  for (auto _ : state) {
    Result<PackLayout> pack = write_resource_descriptors(inventory, cancel);
    benchmark::DoNotOptimize(pack);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTiles));
}
BENCHMARK(BM_WriteResourceDescriptors)->ArgName("shared_cell")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
