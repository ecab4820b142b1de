#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "layer-core/raster/raster.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

// An object holding a buffer that a snapshot keeps alive, able to tell the buffer's size.
class RetainedBufferOwner {
 public:
  virtual ~RetainedBufferOwner() = default;
  virtual std::uint64_t retained_size() const = 0;
};

struct RetainedBuffer {
  std::shared_ptr<const RetainedBufferOwner> owner;
  std::uint64_t identity = 0;
};

// A raster held by a snapshot, with the linked state it travels with.
struct InventoryRaster {
  std::shared_ptr<const Raster> raster;
  std::shared_ptr<const RasterLinkedState> linked_state;
};

// What one snapshot of a drawing holds, as the drawing measurement describes it: its rasters,
// the tiles it holds outside rasters and its retained buffers, which of them are marked, and
// the byte totals of its objects.
struct MemoryInventory {
  std::vector<InventoryRaster> rasters;
  std::vector<std::shared_ptr<const RasterTile>> tiles;
  std::vector<RetainedBuffer> retained;
  std::unordered_set<std::uint64_t> marked_rasters;   // raster ids
  std::unordered_set<std::uint64_t> marked_tiles;     // tile counter identities
  std::unordered_set<std::uint64_t> marked_retained;  // retained-buffer identities
  std::uint64_t object_bytes = 0;
  // The part of object_bytes that belongs to marked items.
  std::uint64_t marked_object_bytes = 0;
};

}  // namespace quib
