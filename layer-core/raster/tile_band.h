#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quib {

// How the rows of one band of up to 256 rows lie in memory: already cut into the band's
// tiles, one tile column after another. Column c's slot holds, for every row of the band,
// the 256 pixels of that column, so that cutting a full band copies nothing; pixels right of
// the picture stay zero.
class TileBandLayout {
 public:
  TileBandLayout(std::uint32_t width, std::uint32_t bytes_per_pixel, std::uint32_t band_rows);

  std::size_t tile_row_bytes() const { return tile_row_bytes_; }
  std::size_t tile_bytes() const { return tile_row_bytes_ * 256; }
  // One column's part of the band: band_rows rows of one tile's width.
  std::size_t slot_bytes() const { return tile_row_bytes_ * band_rows_; }
  std::uint32_t tiles_across() const { return tiles_across_; }
  std::size_t band_bytes() const { return slot_bytes() * tiles_across_; }

  // Places row `band_row` (0 to band_rows − 1) of the band, width pixels from the left.
  void place_row(std::span<std::uint8_t> band, std::size_t band_row, std::span<const std::uint8_t> row) const;
  std::span<std::uint8_t> slot(std::span<std::uint8_t> band, std::uint32_t column) const;

 private:
  std::size_t tile_row_bytes_;
  std::uint32_t band_rows_;
  std::uint32_t tiles_across_;
};

// The samples of the tile whose first `filled` bytes are in `slot`: the rest of a full slot
// is filled with zeros in place; a slot shorter than a tile (a picture shorter than a tile)
// is copied into `scratch`, zero below the picture, which is returned.
std::span<const std::uint8_t> slot_tile_samples(std::span<std::uint8_t> slot, std::size_t filled,
                                                std::size_t tile_bytes, std::vector<std::uint8_t>& scratch);

}  // namespace quib
