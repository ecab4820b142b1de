#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/sample_permutation.h"

namespace quib {

// The decoded source tiles one output tile reads (at most four), fetched on first use.
class SourceTileCache {
 public:
  explicit SourceTileCache(const DecodedSource& source);

  // The samples of the source tile at the position; null when the source has none there.
  Result<const std::vector<std::uint8_t>*> tile(TilePosition position);
  void clear() { entries_.clear(); }
  const DecodedSource& source() const { return source_; }

 private:
  struct Entry {
    TilePosition position;
    std::optional<std::vector<std::uint8_t>> samples;
  };

  const DecodedSource& source_;
  std::size_t tile_bytes_;
  std::vector<Entry> entries_;
};

// Fills the zeroed output tile at the position: every output pixel inside the output size
// gets the bytes of its source pixel; pixels whose source lies outside stay zero.
Status remap_samples(std::span<std::uint8_t> tile, TilePosition position,
                     std::uint32_t bytes_per_pixel, std::uint32_t output_width,
                     std::uint32_t output_height, const SamplePermutation& permutation,
                     SourceTileCache& cache);

}  // namespace quib
