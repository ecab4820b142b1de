#include "layer-core/raster/source_builder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "layer-core/base/checked_math.h"
#include "layer-core/platform/memory_pages.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

SourceBuilder::SourceBuilder(std::uint32_t width, std::uint32_t height,
                             ColorDescription description, std::uint64_t byte_limit)
    : description_(std::move(description)),
      tile_descriptor_(source_tile_descriptor(description_)),
      width_(width),
      height_(height),
      band_rows_(std::min(height, kTileSide)),
      bytes_per_pixel_(source_bytes_per_pixel(description_)),
      byte_limit_(byte_limit) {}

Result<SourceBuilder> new_source_builder(std::uint32_t width, std::uint32_t height,
                                         ColorDescription description, std::uint64_t byte_limit) {
  if (!source_size_supported(width, height)) return fail(kUnsupportedSourceDimensions);
  return SourceBuilder(width, height, std::move(description), byte_limit);
}

// The band is taken when the first row has been decoded, so that a picture that never
// delivers a row takes no memory for it, and a short one only what its rows need.
Status SourceBuilder::reserve_band() {
  try {
    std::size_t size = tiles_for_side(width_) * slot_bytes();
    band_.reserve(size);
    // Huge pages are asked for before the first touch: the band of a wide photo spans megabytes.
    advise_huge_pages(band_.data(), size);
    band_.resize(size);
  } catch (const std::bad_alloc&) {
    return fail("Source row-band allocation failed");
  }
  return {};
}

Status push_source_row(SourceBuilder& builder, std::span<const std::uint8_t> row) {
  if (builder.rows_pushed_ == builder.height_ ||
      row.size() != std::size_t{builder.width_} * builder.bytes_per_pixel_)
    return fail("Invalid decoded source row");
  if (builder.band_.empty()) TRY(builder.reserve_band());
  builder.place_row(row);
  ++builder.rows_pushed_;
  if (builder.rows_pushed_ % kTileSide != 0 && builder.rows_pushed_ != builder.height_) return {};
  return builder.cut_band();
}

// Each tile column of the band gets its part of the row, so that cutting a full band copies
// nothing.
void SourceBuilder::place_row(std::span<const std::uint8_t> row) {
  std::size_t band_row = rows_pushed_ % kTileSide;
  std::uint8_t* slot = band_.data() + band_row * tile_row_bytes();
  for (std::size_t offset = 0; offset < row.size(); offset += tile_row_bytes(), slot += slot_bytes())
    std::memcpy(slot, row.data() + offset, std::min(tile_row_bytes(), row.size() - offset));
}

// A band of 256 rows holds whole tiles; the rows of a picture shorter than a tile are copied
// into one tile buffer whose rows below the picture stay zero.
Status SourceBuilder::cut_band() {
  std::uint32_t tile_row = (rows_pushed_ - 1) / kTileSide;
  std::size_t band_rows = rows_pushed_ - std::size_t{tile_row} * kTileSide;
  std::size_t filled = band_rows * tile_row_bytes();
  std::vector<std::uint8_t> short_tile(band_rows_ < kTileSide ? tile_bytes() : 0);
  for (std::uint32_t column = 0; column < tiles_for_side(width_); ++column) {
    std::span<std::uint8_t> slot = std::span(band_).subspan(column * slot_bytes(), slot_bytes());
    std::span<std::uint8_t> tile = slot;
    if (!short_tile.empty()) {
      std::ranges::copy(slot.first(filled), short_tile.begin());
      tile = short_tile;
    }
    // Rows below a short last band are zero.
    std::ranges::fill(tile.subspan(filled), 0);
    TRY(add_tile({column, tile_row}, tile));
  }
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
