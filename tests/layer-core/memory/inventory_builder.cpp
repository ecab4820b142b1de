/*
 * Test helpers that build raster tiles, rasters and a MemoryInventory for the memory accounting
 * tests. Each tile gets its own identity and tile id but wraps a given storage cell, so several
 * tiles can share one cell. Rasters are either a first revision with one paint plane per slot, or
 * left unpublished or failed. InventoryBuilder collects tiles, rasters and retained buffers, each
 * optionally marked. build returns a copy of what it holds, so the same builder can be built more
 * than once.
 */
#include "tests/layer-core/memory/inventory_builder.h"

#include "layer-core/memory/memory_accounting.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/raster_storage/tile_storage_cell.h"

namespace quib::testing {
namespace {

// Each call draws a new random identity and the next tile id, so two tiles made from one cell are
// distinct tiles that still share storage.
std::shared_ptr<const RasterTile> tile_in_cell(std::shared_ptr<const TileStorageCell> cell) {
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = new_random_identity();
  tile->tile_id = next_raster_tile_id();
  tile->storage = std::move(cell);
  return tile;
}

// The contents are a fixed filler byte; callers rely on the vector's size, which package_tile
// passes on as the cell size.
SharedBytes bytes_of(std::size_t size) {
  return std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{0x5a});
}

// Has a fresh content id and the new-raster size figure, but no revision and no linked state;
// unpublished_raster adds the state.
std::shared_ptr<Raster> bare_raster() {
  auto raster = std::make_shared<Raster>();
  raster->raster_id = next_raster_content_id();
  raster->size_figure = kNewRasterSizeFigure;
  return raster;
}

}  // namespace

std::shared_ptr<const RasterTile> resident_tile(std::size_t bytes) {
  return tile_in_cell(new_resident_tile_cell(bytes_of(bytes)));
}

// Reuses other.storage, the same cell pointer, which the accounting test expects to count as one
// buffer for both tiles.
std::shared_ptr<const RasterTile> tile_sharing_cell(const RasterTile& other) {
  return tile_in_cell(other.storage);
}

// The entry stores the retained identity, size and owner; the cell is given block->size(), which
// equals bytes.
std::shared_ptr<const RasterTile> package_tile(std::size_t bytes, std::uint64_t retained_identity,
                                               std::uint64_t retained_size,
                                               const std::shared_ptr<const void>& owner) {
  auto entry = std::make_shared<PackageTileEntry>();
  entry->retained_identity = retained_identity;
  entry->retained_size = retained_size;
  entry->retained_owner = owner;
  SharedBytes block = bytes_of(bytes);
  return tile_in_cell(std::make_shared<const TileStorageCell>(ResidentStorage{block}, block->size(), entry));
}

NewRaster raster_with_slots(const std::vector<SlotContent>& slots) {
  RasterRevision revision;
  revision.plane_records = new_revision_planes();
  // The slot index becomes the plane column, and every plane has row 0 and kind Paint, so slots
  // {a, b} fill columns 0 and 1.
  for (std::uint32_t column = 0; column < slots.size(); ++column) {
    auto slot = std::make_shared<TileSlot>();
    if (const auto* tile = std::get_if<std::shared_ptr<const RasterTile>>(&slots[column]))
      (void)slot->tile.publish(*tile);
    // A string publishes a failure carrying that text. An EmptySlot matches neither branch, so its
    // slot stays unpublished.
    if (const auto* failure = std::get_if<std::string>(&slots[column])) (void)slot->tile.publish(fail(*failure));
    revision.planes.emplace(PlaneKey{column, 0, PlaneKind::Paint}, std::move(slot));
  }
  // Fresh plane records from new_revision_planes give each raster its own three records.
  return new_raster_revision(std::move(revision));
}

// The new linked state starts empty, so attachments can be added later, as the accounting test
// does with failed_raster.
NewRaster unpublished_raster() { return {bare_raster(), std::make_shared<RasterLinkedState>()}; }

// A failure is published in place of a revision, so the raster has linked state but no revision.
NewRaster failed_raster() {
  NewRaster raster = unpublished_raster();
  (void)publish_raster_revision(*raster.raster, fail("Raster publication failed"));
  return raster;
}

// Marks are kept as a set of tile ids, and the id is read before tile is moved into the list.
// Marking the same tile twice leaves one entry.
InventoryBuilder& InventoryBuilder::tile(std::shared_ptr<const RasterTile> tile, bool marked) {
  if (marked) inventory_.marked_tiles.insert(tile->tile_id);
  inventory_.tiles.push_back(std::move(tile));
  return *this;
}

// Marks are kept by raster id. The raster and its linked state are stored together.
InventoryBuilder& InventoryBuilder::raster(const NewRaster& raster, bool marked) {
  if (marked) inventory_.marked_rasters.insert(raster.raster->raster_id);
  inventory_.rasters.push_back({raster.raster, raster.linked_state});
  return *this;
}

// The retained buffer is a FixedRetainedBuffer reporting size, listed under identity whether or
// not any tile names it.
InventoryBuilder& InventoryBuilder::retained(std::uint64_t identity, std::uint64_t size, bool marked) {
  if (marked) inventory_.marked_retained.insert(identity);
  inventory_.retained.push_back({std::make_shared<const FixedRetainedBuffer>(size), identity});
  return *this;
}

// Both figures are overwritten rather than added to, so the last call wins.
InventoryBuilder& InventoryBuilder::object_bytes(std::uint64_t total, std::uint64_t marked) {
  inventory_.object_bytes = total;
  inventory_.marked_object_bytes = marked;
  return *this;
}

}  // namespace quib::testing
