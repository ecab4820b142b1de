#include "layer-core/memory/memory_accounting.h"

#include <algorithm>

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
  report_buffer(map, BufferKind::TileBuffer, resident ? address_of(resident->data()) : 0,
                resident ? resident->size() : 0, marked);
  if (const std::shared_ptr<const PackageTileEntry>& entry = tile.storage->package_entry()) {
    std::uint64_t size = entry->retained_owner.expired() ? 0 : entry->retained_size;
    report_buffer(map, BufferKind::RetainedBuffer, entry->retained_identity, size, marked);
  }
}

// The plane records of a published revision, its tiles, and the allowance for its slots
// that hold no tile.
void report_revision(BufferRecordMap& map, const Raster& raster, const RasterRevision& revision,
                     bool marked) {
  for (const RevisionPlane& plane : revision.plane_records) {
    require_invariant(plane.record != nullptr, "raster revision without its plane records");
    report_buffer(map, BufferKind::RevisionPlane, address_of(plane.record.get()),
                  saturating_add(plane.record->size_figure, kRevisionPlaneOverhead), marked);
  }
  std::uint64_t missing = 0;
  for (const auto& [key, slot] : revision.planes) {
    std::optional<Result<std::shared_ptr<const RasterTile>>> tile = slot->tile.current();
    if (tile && tile->has_value()) {
      report_tile(map, ***tile, marked);
    } else {
      missing = saturating_add(missing, kMissingTileBytes);
    }
  }
  report_buffer(map, BufferKind::MissingTiles, raster.raster_id, missing, marked);
}

void report_raster(BufferRecordMap& map, const InventoryRaster& entry, bool marked) {
  const Raster& raster = *entry.raster;
  std::optional<Result<std::shared_ptr<const RasterRevision>>> published = published_revision(raster);
  if (!published) {
    report_buffer(map, BufferKind::UnpublishedRaster, raster.raster_id, raster.size_figure, marked);
  } else if (published->has_value()) {
    report_revision(map, raster, ***published, marked);
  }
  if (std::shared_ptr<const RasterAttachment> attached = raster_linked_state(*entry.linked_state))
    attached->report_memory(report_attached_buffer(map, marked));
}

}  // namespace

std::size_t BufferKeyHash::operator()(const BufferKey& key) const {
  // splitmix64 finaliser over the identity with the kind folded into the top byte.
  std::uint64_t x = key.identity ^ (std::uint64_t{static_cast<std::uint8_t>(key.kind)} << 56);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  return static_cast<std::size_t>(x ^ (x >> 31));
}

void report_buffer(BufferRecordMap& map, BufferKind kind, std::uint64_t identity,
                   std::uint64_t bytes, bool marked) {
  auto [record, inserted] = map.try_emplace(BufferKey{kind, identity}, BufferRecord{bytes, marked});
  if (inserted) return;
  record->second.bytes = std::max(record->second.bytes, bytes);
  record->second.marked = record->second.marked || marked;
}

void measure_tile_stores(const MemoryInventory& inventory, BufferRecordMap& map) {
  for (const std::shared_ptr<const RasterTile>& tile : inventory.tiles)
    report_tile(map, *tile, inventory.marked_tiles.contains(tile->tile_id));
  for (const InventoryRaster& raster : inventory.rasters)
    report_raster(map, raster, inventory.marked_rasters.contains(raster.raster->raster_id));
  for (const RetainedBuffer& retained : inventory.retained)
    report_buffer(map, BufferKind::RetainedBuffer, retained.identity, retained.owner->retained_size(),
                  inventory.marked_retained.contains(retained.identity));
}

AttachedBufferReport report_attached_buffer(BufferRecordMap& map, bool marked) {
  return [&map, marked](std::uint64_t identity, std::uint64_t bytes) {
    report_buffer(map, BufferKind::AttachedBuffer, identity, bytes, marked);
  };
}

std::array<RevisionPlane, 3> new_revision_planes() {
  std::array<RevisionPlane, 3> planes;
  for (RevisionPlane& plane : planes) plane = {std::make_shared<const RevisionPlaneRecord>(), 0};
  return planes;
}

}  // namespace quib
