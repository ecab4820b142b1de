#include "layer-core/raster/source_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "layer-core/base/checked_math.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

SourceBuilder::SourceBuilder(std::uint32_t width, std::uint32_t height,
                             ColorDescription description, std::uint64_t byte_limit)
    : description_(std::move(description)),
      tile_descriptor_(source_tile_descriptor(description_)),
      width_(width),
      height_(height),
      bytes_per_pixel_(source_bytes_per_pixel(description_)),
      byte_limit_(byte_limit) {}

Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit) {
  if (!source_size_supported(width, height)) return fail(kUnsupportedSourceDimensions);
  SourceBuilder builder(width, height, std::move(description), byte_limit);
  try {
    builder.band_.reserve(std::size_t{builder.bytes_per_pixel_} * width * kTileSide);
  } catch (const std::bad_alloc&) {
    return fail("Source row-band allocation failed");
  }
  return builder;
}

Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row) {
  if (builder.rows_pushed_ == builder.height_ ||
      row.size() != std::size_t{builder.width_} * builder.bytes_per_pixel_)
    return fail("Invalid decoded source row");
  builder.band_.insert(builder.band_.end(), row.begin(), row.end());
  ++builder.rows_pushed_;
  if (builder.rows_pushed_ % kTileSide != 0 && builder.rows_pushed_ != builder.height_) return {};
  return builder.cut_band();
}

Status SourceBuilder::cut_band() {
  std::uint32_t tile_row = (rows_pushed_ - 1) / kTileSide;
  std::size_t row_bytes = std::size_t{width_} * bytes_per_pixel_;
  std::size_t band_rows = band_.size() / row_bytes;
  std::size_t tile_row_bytes = std::size_t{kTileSide} * bytes_per_pixel_;
  std::vector<std::uint8_t> tile(tile_row_bytes * kTileSide);
  for (std::uint32_t column = 0; column < tiles_for_side(width_); ++column) {
    std::size_t offset = column * tile_row_bytes;
    std::size_t copy = std::min(tile_row_bytes, row_bytes - offset);
    // Pixels right of the picture and rows below a short last band are zero.
    if (copy < tile_row_bytes || band_rows < kTileSide) std::ranges::fill(tile, 0);
    for (std::size_t i = 0; i < band_rows; ++i)
      std::memcpy(tile.data() + tile_row_bytes * i, band_.data() + row_bytes * i + offset, copy);
    TRY(add_tile({column, tile_row}, tile));
  }
  band_.clear();
  return {};
}

Status SourceBuilder::add_tile(TilePosition position, std::span<const std::uint8_t> samples) {
  std::shared_ptr<const RasterTile> tile =
      TRY(raster_tile_new(new_random_identity(), tile_descriptor_, samples));
  charged_bytes_ = saturating_add(charged_bytes_, tile_stored_len(*tile->storage));
  if (charged_bytes_ > byte_limit_) return fail(kDecodedSourceExceedsBudget);
  tiles_.emplace(position, std::move(tile));
  return {};
}

Result<DecodedSource> finish_source(SourceBuilder&& builder) {
  SourceBuilder consumed = std::move(builder);
  if (consumed.rows_pushed_ != consumed.height_) return fail("Source decoding is incomplete");
  DecodedSource source{std::move(consumed.description_), consumed.width_, consumed.height_,
                       std::move(consumed.tiles_), consumed.resolution};
  TRY(validate_decoded_source(source));
  return source;
}

}  // namespace quib
