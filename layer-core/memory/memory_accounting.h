#pragma once

#include <array>
#include <cstdint>

#include "layer-core/memory/buffer_record_map.h"
#include "layer-core/memory/memory_inventory.h"
#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_revision.h"

namespace quib {

// The charge for a tile slot that holds no tile.
inline constexpr std::uint64_t kMissingTileBytes = 1'153'453;
// What a plane record costs beyond its size figure.
inline constexpr std::uint64_t kRevisionPlaneOverhead = 24;

// Adds the records of every tile, raster and retained buffer of the inventory to the map.
void measure_tile_stores(const MemoryInventory& inventory, BufferRecordMap& map);

// The callback handed to a raster's attached object: reports its buffers with the raster's mark.
AttachedBufferReport report_attached_buffer(BufferRecordMap& map, bool marked);

// The plane records of a new raster's first revision: three fresh records of size 0, each
// paired with 0.
std::array<RevisionPlane, 3> new_revision_planes();

}  // namespace quib
