#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "layer-core/drawing/drawing.h"
#include "layer-core/memory/memory_inventory.h"

namespace quib {

// What a drawing holds in memory, each shared buffer counted once. Everything a drawing
// reaches is live: recorded changes, which alone could hold more, are not made here.
struct MemorySnapshot {
  // The distinct rasters reached, with their linked states.
  std::vector<NewRaster> planes;
  // The distinct placed-image contents reached.
  std::vector<std::shared_ptr<const RasterContent>> contents;
  // The distinct package backings held by preserved resources.
  std::vector<std::shared_ptr<const PackageBacking>> backings;
  std::set<std::uint64_t> live_planes;
  std::set<const TileStorageCell*> live_content_tiles;
  std::set<const PackageBacking*> live_backings;
  std::uint64_t total_bytes = 0;
  std::weak_ptr<DocumentMemory> memory;
  std::uint64_t live_bytes = 0;
};

// Measures a drawing: its objects' byte estimate and the rasters, contents and backings it
// holds. Never copies pixels; sums saturate.
MemorySnapshot measure_drawing_memory(const Drawing& drawing);

// A saturating byte estimate of an artwork's authored state.
std::uint64_t artwork_size_estimate(const Artwork& artwork);

// The inventory the document memory recounts: the snapshot's rasters, the tiles of its
// contents, its package backings as retained buffers and its byte totals, with the live ones
// marked.
MemoryInventory memory_inventory_of(const MemorySnapshot& snapshot);

}  // namespace quib
