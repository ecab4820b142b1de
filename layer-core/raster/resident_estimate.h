#pragma once

#include <cstdint>
#include <unordered_set>

namespace quib {

struct DecodedSource;

// What one estimate walk has counted already, so that shared sources, tiles and buffers
// count once. Created empty by the walk's caller and passed through the whole walk.
struct ResidentWalkState {
  // Items the caller counts itself; the estimate never touches this set.
  std::unordered_set<const void*> caller_items;
  std::unordered_set<const DecodedSource*> sources;
  // Tiles by their process-wide counter identity.
  std::unordered_set<std::uint64_t> tiles;
  std::unordered_set<const void*> profile_buffers;
  std::unordered_set<const void*> resident_buffers;
  // Count the resident buffers themselves rather than the stored lengths.
  bool resident_only = false;
};

// The resident memory of a source not yet counted in this walk: 88 + 96 per tile entry,
// plus each new tile's bytes and a new profile buffer's length; saturating.
std::uint64_t raster_resident_estimate(ResidentWalkState& walk, const DecodedSource& source);

// The stored bytes of every resident tile of the source.
std::uint64_t sum_resident_tile_bytes(const DecodedSource& source);

}  // namespace quib
