/*
 * Walks a memory inventory and reports each buffer it reaches into a BufferRecordMap: tile
 * resident and retained buffers, revision plane records, allowances for tile slots without a tile,
 * unpublished rasters, attached objects' buffers and retained buffers. Each report carries the
 * mark the inventory's marked sets give its tile, raster or retained identity. Buffers reached
 * from several places collapse into one record through the map's keyed deduplication.
 */
#include "layer-core/memory/memory_accounting.h"

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/raster_storage/tile_storage_cell.h"

namespace quib {
namespace {

std::uint64_t address_of(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// The tile's resident buffer and, for a tile read from a package, its retained buffer (which
// counts nothing once the buffer's owner is gone).
void report_tile(BufferRecordMap& map, const RasterTile& tile, bool marked) {
  std::optional<std::span<const std::uint8_t>> resident = tile_resident_bytes(*tile.storage);
  // The key is the resident data's address, so tiles sharing one buffer are recorded once.
  map.report({BufferKind::TileBuffer, resident ? address_of(resident->data()) : 0},
             resident ? resident->size() : 0, marked);
  if (const std::shared_ptr<const PackageTileEntry>& entry = tile.storage->package_entry()) {
    std::uint64_t size = entry->retained_owner.expired() ? 0 : entry->retained_size;
    map.report({BufferKind::RetainedBuffer, entry->retained_identity}, size, marked);
  }
}

// The plane records of a published revision, its tiles, and the allowance for its slots
// that hold no tile.
void report_revision(BufferRecordMap& map, const Raster& raster, const RasterRevision& revision,
                     bool marked) {
  for (const RevisionPlane& plane : revision.plane_records) {
    require_invariant(plane.record != nullptr, "raster revision without its plane records");
    // Keyed by the record's address; the charge is its size figure plus kRevisionPlaneOverhead.
    map.report({BufferKind::RevisionPlane, address_of(plane.record.get())},
               saturating_add(plane.record->size_figure, kRevisionPlaneOverhead), marked);
  }
  std::uint64_t missing = 0;
  for (const auto& [key, slot] : revision.planes) {
    std::optional<Result<std::shared_ptr<const RasterTile>>> tile = slot->tile.current();
    if (tile && tile->has_value()) {
      // Unwraps the optional, then the Result, then the shared pointer.
      report_tile(map, ***tile, marked);
    } else {
      // A slot with no tile yet, or whose tile read failed, adds one kMissingTileBytes allowance.
      missing = saturating_add(missing, kMissingTileBytes);
    }
  }
  // Reported even when the count is zero; repeated reports for one raster keep the largest count.
  map.report({BufferKind::MissingTiles, raster.raster_id}, missing, marked);
}

void report_raster(BufferRecordMap& map, const InventoryRaster& entry, bool marked) {
  const Raster& raster = *entry.raster;
  std::optional<Result<std::shared_ptr<const RasterRevision>>> published = published_revision(raster);
  // No published revision means the raster's own size figure is charged instead.
  if (!published) {
    map.report({BufferKind::UnpublishedRaster, raster.raster_id}, raster.size_figure, marked);
  } else if (published->has_value()) {
    // A failed revision read reports nothing for the revision.
    report_revision(map, raster, ***published, marked);
  }
  if (std::shared_ptr<const RasterAttachment> attached = raster_linked_state(*entry.linked_state))
    attached->report_memory(report_attached_buffer(map, marked));
}

}  // namespace

void measure_tile_stores(const MemoryInventory& inventory, BufferRecordMap& map) {
  // Room for one record per tile and a few per raster, so the walk does not rehash.
  map.reserve(map.size() + inventory.tiles.size() + 5 * inventory.rasters.size() + inventory.retained.size());
  for (const std::shared_ptr<const RasterTile>& tile : inventory.tiles)
    report_tile(map, *tile, inventory.marked_tiles.contains(tile->tile_id));
  for (const InventoryRaster& raster : inventory.rasters)
    report_raster(map, raster, inventory.marked_rasters.contains(raster.raster->raster_id));
  for (const RetainedBuffer& retained : inventory.retained)
    map.report({BufferKind::RetainedBuffer, retained.identity}, retained.owner->retained_size(),
               inventory.marked_retained.contains(retained.identity));
}

AttachedBufferReport report_attached_buffer(BufferRecordMap& map, bool marked) {
  // The callback holds the map by reference, so it must not be kept past the map's life.
  return [&map, marked](std::uint64_t identity, std::uint64_t bytes) {
    map.report({BufferKind::AttachedBuffer, identity}, bytes, marked);
  };
}

std::array<RevisionPlane, 3> new_revision_planes() {
  std::array<RevisionPlane, 3> planes;
  // Each plane gets its own record, so each has a distinct address and key.
  for (RevisionPlane& plane : planes) plane = {std::make_shared<const RevisionPlaneRecord>(), 0};
  return planes;
}

}  // namespace quib
