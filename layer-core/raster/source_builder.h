#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

// The row sink behind a decoded source: rows come one at a time from the top; every 256
// rows, and at the last row, the band is cut into tiles whose stored size is charged
// against the byte limit. Used by one thread; a builder that failed is simply released.
class SourceBuilder {
 public:
  // Unit None at creation; carried into the finished source.
  ImageResolution resolution;

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint32_t rows_pushed() const { return rows_pushed_; }
  std::uint64_t charged_bytes() const { return charged_bytes_; }

  friend Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                                  ColorDescription description,
                                                  std::uint64_t byte_limit);
  friend Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row);
  friend Result<DecodedSource> finish_source(SourceBuilder&& builder);

 private:
  SourceBuilder(std::uint32_t width, std::uint32_t height, ColorDescription description,
                std::uint64_t byte_limit);
  std::size_t tile_row_bytes() const { return std::size_t{bytes_per_pixel_} * kTileSide; }
  std::size_t tile_bytes() const { return tile_row_bytes() * kTileSide; }
  // The band's part for one tile column: band_rows_ rows of one tile's width.
  std::size_t slot_bytes() const { return tile_row_bytes() * band_rows_; }
  Status reserve_band();
  void place_row(std::span<const std::uint8_t> row);
  Status cut_band();
  Status add_tile(TilePosition position, std::span<const std::uint8_t> samples);

  // The rows pushed since the last cut, already laid out as the band's tiles, one tile
  // column after the other; pixels right of the picture stay zero. Reserved when the first
  // row arrives, for min(256, height) rows.
  std::vector<std::uint8_t> band_;
  ColorDescription description_;
  PixelDescriptor tile_descriptor_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::uint32_t band_rows_;
  std::uint32_t bytes_per_pixel_;
  TileMap tiles_;
  std::uint64_t charged_bytes_ = 0;
  std::uint64_t byte_limit_;
  std::uint32_t rows_pushed_ = 0;
};

inline constexpr char kDecodedSourceExceedsBudget[] = "Decoded source exceeds the memory budget";

Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit);
// One row of width pixels from the left, in the description's pixel layout.
Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row);
// Checks that every row arrived and validates the source.
Result<DecodedSource> finish_source(SourceBuilder&& builder);

}  // namespace quib
