/*
 * Lays out a band of decoded rows as side-by-side tile slots, so that each 256-pixel-wide column
 * of the band is stored contiguously as one tile's samples.
 */
#include "layer-core/raster/tile_band.h"

#include <algorithm>
#include <cstring>

#include "layer-core/raster/decoded_source.h"

namespace quib {

TileBandLayout::TileBandLayout(std::uint32_t width, std::uint32_t bytes_per_pixel, std::uint32_t band_rows)
    : tile_row_bytes_(std::size_t{bytes_per_pixel} * kTileSide),
      band_rows_(band_rows),
      tiles_across_(tiles_for_side(width)) {}

void TileBandLayout::place_row(std::span<std::uint8_t> band, std::size_t band_row,
                               std::span<const std::uint8_t> row) const {
  std::uint8_t* at = band.data() + band_row * tile_row_bytes_;
  // Each 256-pixel chunk of the row goes into the next slot; with 600 pixels at 4 bytes, the
  // chunks are 1024, 1024 and 352 bytes.
  for (std::size_t offset = 0; offset < row.size(); offset += tile_row_bytes_, at += slot_bytes())
    std::memcpy(at, row.data() + offset, std::min(tile_row_bytes_, row.size() - offset));
}

std::span<std::uint8_t> TileBandLayout::slot(std::span<std::uint8_t> band, std::uint32_t column) const {
  return band.subspan(column * slot_bytes(), slot_bytes());
}

std::span<const std::uint8_t> slot_tile_samples(std::span<std::uint8_t> slot, std::size_t filled,
                                                std::size_t tile_bytes, std::vector<std::uint8_t>& scratch) {
  // A slot shorter than a tile, as in a band of fewer than 256 rows, is copied into a zeroed
  // full-size scratch tile; the returned span then refers to scratch.
  if (slot.size() < tile_bytes) {
    scratch.assign(tile_bytes, 0);
    std::ranges::copy(slot.first(filled), scratch.begin());
    return scratch;
  }
  // Rows below a short last band are zero.
  std::ranges::fill(slot.subspan(filled), 0);
  return slot;
}

}  // namespace quib
