#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "layer-core/memory/memory_inventory.h"
#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_revision.h"

namespace quib {

// What a buffer record stands for; the kind is part of the record's key.
enum class BufferKind : std::uint8_t {
  TileBuffer = 0,         // a tile's resident buffer, by address
  RetainedBuffer = 1,     // a retained buffer, by its identity
  AttachedBuffer = 2,     // a buffer of a raster's attached object, as it reports it
  MissingTiles = 3,       // the allowance for a raster's tile slots without a tile, by raster id
  UnpublishedRaster = 4,  // a raster with nothing published, by raster id
  RevisionPlane = 5,      // a plane record of a published revision, by address
};

struct BufferKey {
  BufferKind kind;
  std::uint64_t identity;

  bool operator==(const BufferKey&) const = default;
};

struct BufferKeyHash {
  std::size_t operator()(const BufferKey& key) const;
};

struct BufferRecord {
  std::uint64_t bytes = 0;
  bool marked = false;
};

// One record per buffer, however many snapshots and places reach it.
using BufferRecordMap = std::unordered_map<BufferKey, BufferRecord, BufferKeyHash>;

// The charge for a tile slot that holds no tile.
inline constexpr std::uint64_t kMissingTileBytes = 1'153'453;
// What a plane record costs beyond its size figure.
inline constexpr std::uint64_t kRevisionPlaneOverhead = 24;

// Adds a report to the map: a known key keeps the larger byte count and is marked when
// either report is.
void report_buffer(BufferRecordMap& map, BufferKind kind, std::uint64_t identity,
                   std::uint64_t bytes, bool marked);

// Adds the records of every tile, raster and retained buffer of the inventory to the map.
void measure_tile_stores(const MemoryInventory& inventory, BufferRecordMap& map);

// The callback handed to a raster's attached object: reports its buffers with the raster's mark.
AttachedBufferReport report_attached_buffer(BufferRecordMap& map, bool marked);

// The plane records of a new raster's first revision: three fresh records of size 0, each
// paired with 0.
std::array<RevisionPlane, 3> new_revision_planes();

}  // namespace quib
