// Registering the 16,384 tiles of a 32768 x 32768 photo through the tile list (each adds its
// worst-case descriptor length to the inventory's bound), and the checksum and digest of a
// 64 MiB resource against zlib's CRC-32 alone over the same bytes.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "layer-core/package_resources/resource_integrity_values.h"
#include "layer-core/record_encoding/value_forms.h"

namespace quib {
namespace {

// 128 × 128 = 16384 tiles.
constexpr std::uint32_t kTilesPerSide = 128;
// 64 << 20 = 67108864 bytes.
constexpr std::size_t kResourceBytes = 64 << 20;

TileMap tile_grid() {
  TileMap tiles;
  // One 4096-byte block of 0x5A is made once and handed to every tile's cell.
  auto block = std::make_shared<const std::vector<std::uint8_t>>(4096, 0x5A);
  for (std::uint32_t column = 0; column < kTilesPerSide; ++column) {
    for (std::uint32_t row = 0; row < kTilesPerSide; ++row) {
      auto tile = std::make_shared<RasterTile>();
      // Each tile takes a fresh random identity.
      tile->uuid = new_random_identity();
      tile->storage = new_resident_tile_cell(block);
      tile->descriptor = {SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8};
      // Tiles are keyed by column and row, so each of the 16384 positions holds exactly one tile.
      tiles[{column, row}] = std::move(tile);
    }
  }
  return tiles;
}

void TileListOf16384Tiles(benchmark::State& state) {
  const TileMap tiles = tile_grid();
  for (auto _ : state) {
    // A new inventory each iteration makes every run add all 16384 descriptor lengths to
    // descriptor_bound from its starting value, not from the previous run's total.
    PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
    Result<PackageJson> list = encode_tile_list(inventory, tiles);
    if (!list) state.SkipWithError("the tile list failed");
    benchmark::DoNotOptimize(inventory.descriptor_bound);
  }
  // One item is one tile, so items per second count tiles listed.
  state.SetItemsProcessed(state.iterations() * tiles.size());
}
BENCHMARK(TileListOf16384Tiles)->Unit(benchmark::kMillisecond);

// The same generator as the other benchmarks' noise, seeded with 1, so every run hashes the same
// 64 MiB and the checksum, digest and zlib runs see identical bytes.
SharedBytes resource_bytes() {
  std::vector<std::uint8_t> bytes(kResourceBytes);
  std::uint32_t seed = 1;
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// A fresh owner each iteration, so that every run computes its value.
template <typename Compute>
void measure_integrity(benchmark::State& state, Compute compute) {
  const SharedBytes bytes = resource_bytes();
  CancelFlag cancel;
  for (auto _ : state) {
    ResourceOwner owner = coverage_chunk_owner(new_byte_content(bytes).content);
    if (!compute(owner, cancel)) state.SkipWithError("the integrity value failed");
  }
  // Each iteration covers the whole resource once, so throughput is iterations × 64 MiB.
  state.SetBytesProcessed(state.iterations() * kResourceBytes);
}

void ChecksumOf64MiB(benchmark::State& state) {
  measure_integrity(state, [](const ResourceOwner& owner, const CancelFlag& cancel) {
    return resource_checksum(owner, cancel).has_value();
  });
}
BENCHMARK(ChecksumOf64MiB)->Unit(benchmark::kMillisecond);

void DigestOf64MiB(benchmark::State& state) {
  measure_integrity(state, [](const ResourceOwner& owner, const CancelFlag& cancel) {
    return resource_digest(owner, cancel).has_value();
  });
}
BENCHMARK(DigestOf64MiB)->Unit(benchmark::kMillisecond);

void BareZlibCrc32Of64MiB(benchmark::State& state) {
  const SharedBytes bytes = resource_bytes();
  // zlib's CRC-32 from initial value 0 over the whole buffer at once, with no owner, content
  // wrapper or cancel flag, as the baseline for the checksum above.
  for (auto _ : state) benchmark::DoNotOptimize(crc32_z(0, bytes->data(), bytes->size()));
  state.SetBytesProcessed(state.iterations() * kResourceBytes);
}
BENCHMARK(BareZlibCrc32Of64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
