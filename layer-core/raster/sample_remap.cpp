/*
 * Copies source pixels into one output tile through a sample permutation, one pixel at a time.
 * SourceTileCache decodes each source tile once until cleared, remembers absent tiles too, and
 * checks decoded sizes. remap_samples clips to the output size and skips pixels whose source lies
 * outside the source, so they keep the zero the caller gave them.
 */
#include "layer-core/raster/sample_remap.h"

#include <algorithm>
#include <cstring>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_lookup.h"

namespace quib {

SourceTileCache::SourceTileCache(const DecodedSource& source)
    : source_(source),
      tile_bytes_(std::size_t{source_bytes_per_pixel(source.description)} * kTilePixels) {}

// Linear search over the few tiles that one output tile reads. An absent tile is cached as an
// empty entry so it is not looked up again; a failed read or a size mismatch returns before
// anything is cached.
Result<const std::vector<std::uint8_t>*> SourceTileCache::tile(TilePosition position) {
  auto cached = std::ranges::find(entries_, position, &Entry::position);
  if (cached == entries_.end()) {
    std::optional<Result<std::vector<std::uint8_t>>> found =
        find_stored_tile(source_, position.column, position.row);
    Entry entry{position, std::nullopt};
    if (found) {
      entry.samples = TRY(std::move(*found));
      // A tile of another pixel format than the source's would be read out of bounds.
      if (entry.samples->size() != tile_bytes_) return fail("Invalid source tile layout");
    }
    cached = entries_.insert(entries_.end(), std::move(entry));
  }
  // The pointer points into entries_, so it stays valid only until the next insert or clear.
  return cached->samples ? &*cached->samples : nullptr;
}

Status remap_samples(std::span<std::uint8_t> tile, TilePosition position,
                     std::uint32_t bytes_per_pixel, std::uint32_t output_width,
                     std::uint32_t output_height, const SamplePermutation& p,
                     SourceTileCache& cache) {
  std::int64_t source_width = cache.source().width, source_height = cache.source().height;
  // Clips the last tile row or column: with an output height of 600, tile row 2 gets 600 − 512 =
  // 88 rows.
  std::uint32_t rows = std::min<std::uint64_t>(kTileSide, output_height - std::uint64_t{position.row} * kTileSide);
  std::uint32_t columns =
      std::min<std::uint64_t>(kTileSide, output_width - std::uint64_t{position.column} * kTileSide);
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::int64_t y = std::int64_t{position.row} * kTileSide + i;
    for (std::uint32_t j = 0; j < columns; ++j) {
      std::int64_t x = std::int64_t{position.column} * kTileSide + j;
      std::int64_t sx = p.m00 * x + p.m01 * y + p.offset_x;
      std::int64_t sy = p.m10 * x + p.m11 * y + p.offset_y;
      if (sx < 0 || sy < 0 || sx >= source_width || sy >= source_height) continue;
      TilePosition source_tile{static_cast<std::uint32_t>(sx / kTileSide),
                               static_cast<std::uint32_t>(sy / kTileSide)};
      const std::vector<std::uint8_t>* samples = TRY(cache.tile(source_tile));
      if (!samples) continue;
      // Source tiles are row-major with a 256-pixel stride: the offset is (sy mod 256 × 256 + sx
      // mod 256) × bytes per pixel.
      std::size_t from = (std::size_t(sy % kTileSide) * kTileSide + std::size_t(sx % kTileSide)) * bytes_per_pixel;
      std::memcpy(tile.data() + (std::size_t{i} * kTileSide + j) * bytes_per_pixel,
                  samples->data() + from, bytes_per_pixel);
    }
  }
  return {};
}

}  // namespace quib
