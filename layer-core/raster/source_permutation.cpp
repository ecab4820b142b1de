/*
 * Builds a new decoded source whose pixels are those of an existing one moved by an exact
 * permutation, one output tile at a time in row-major order. Where the matrix is the identity and
 * the offsets fall on tile boundaries, a matching source tile is reused. Otherwise the pixels are
 * remapped into a zeroed scratch tile that is stored as a new tile. The stored size of every
 * output tile adds to one running charge.
 */
#include "layer-core/raster/source_permutation.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "layer-core/base/checked_math.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/sample_remap.h"

namespace quib {
namespace {

// Pixels a tile at this index covers along a side of the given length.
std::int64_t covered(std::int64_t side, std::int64_t tile_index) {
  // With a side of 600, index 2 covers 600 − 512 = 88 pixels and index 1 covers 256.
  return std::min<std::int64_t>(side - tile_index * kTileSide, kTileSide);
}

// The source tile an output tile can share when the matrix is the identity and both
// offsets are multiples of 256: the tile at the shifted position covering as many pixels
// across and down as the output tile.
std::shared_ptr<const RasterTile> shareable_tile(const DecodedSource& source,
                                                 const SamplePermutation& p, TilePosition output,
                                                 std::uint32_t new_width, std::uint32_t new_height) {
  std::int64_t column = p.offset_x / kTileSide + output.column;
  std::int64_t row = p.offset_y / kTileSide + output.row;
  constexpr std::int64_t kLastIndex = std::numeric_limits<std::uint32_t>::max();
  // The column and row are computed in 64 bits and checked against the 32-bit index range before
  // the cast, so a negative or huge offset finds no tile instead of wrapping.
  if (column < 0 || row < 0 || column > kLastIndex || row > kLastIndex) return nullptr;
  auto found = source.tiles.find(TilePosition{static_cast<std::uint32_t>(column),
                                              static_cast<std::uint32_t>(row)});
  if (found == source.tiles.end()) return nullptr;
  // Edge tiles must cover the same extent. For a source 600 wide with offset_x 256, output column
  // 1 of a 344-wide output covers 88 pixels, and so does source column 2.
  if (covered(source.width, column) != covered(new_width, output.column) ||
      covered(source.height, row) != covered(new_height, output.row))
    return nullptr;
  return found->second;
}

class Permutation {
 public:
  Permutation(const DecodedSource& source, const SamplePermutation& p, std::uint64_t byte_limit)
      : source_(source),
        p_(p),
        byte_limit_(byte_limit),
        descriptor_(source_tile_descriptor(source.description)),
        bytes_per_pixel_(source_bytes_per_pixel(source.description)),
        may_share_(permutation_keeps_axes(p) && p.offset_x % kTileSide == 0 &&
                   p.offset_y % kTileSide == 0),
        tile_(std::size_t{bytes_per_pixel_} * kTilePixels),
        cache_(source) {}

  Status add_tile(DecodedSource& output, TilePosition position) {
    if (may_share_) {
      if (auto shared = shareable_tile(source_, p_, position, output.width, output.height)) {
        charged_ = saturating_add(charged_, tile_stored_len(*shared->storage));
        output.tiles.emplace(position, std::move(shared));
        return {};
      }
    }
    // A tile that cannot be shared starts zeroed, because pixels with no source pixel are left
    // untouched. The cache is emptied so that it holds only the source tiles of this output tile.
    std::ranges::fill(tile_, 0);
    cache_.clear();
    TRY(remap_samples(tile_, position, bytes_per_pixel_, output.width, output.height, p_, cache_));
    std::shared_ptr<const RasterTile> made = TRY(raster_tile_new(new_random_identity(), descriptor_, tile_));
    charged_ = saturating_add(charged_, tile_stored_len(*made->storage));
    if (charged_ > byte_limit_) return fail(kImageExceedsBudget);
    output.tiles.emplace(position, std::move(made));
    return {};
  }

 private:
  const DecodedSource& source_;
  // Held by reference: the source and the permutation must outlive the Permutation, as they do
  // inside permute_source.
  const SamplePermutation& p_;
  std::uint64_t byte_limit_;
  PixelDescriptor descriptor_;
  std::uint32_t bytes_per_pixel_;
  bool may_share_;
  std::vector<std::uint8_t> tile_;
  SourceTileCache cache_;
  std::uint64_t charged_ = 0;
};

ImageResolution permuted_resolution(ImageResolution resolution, const SamplePermutation& p) {
  // When m00 is 0 an exact permutation exchanges the axes, as orientations 5 to 8 do, so
  // horizontal and vertical resolution trade places. A resolution with no unit is kept as is.
  if (resolution.unit != ResolutionUnit::None && p.m00 == 0) {
    std::swap(resolution.x_numerator, resolution.y_numerator);
    std::swap(resolution.x_denominator, resolution.y_denominator);
  }
  return resolution;
}

}  // namespace

Result<DecodedSource> permute_source(const DecodedSource& source, std::uint32_t new_width,
                                     std::uint32_t new_height,
                                     const SamplePermutation& permutation,
                                     std::uint64_t byte_limit, const CancelFlag& cancel) {
  if (!permutation_exact(permutation)) return fail("Image samples can only be permuted exactly");
  DecodedSource output{source.description, new_width, new_height, {},
                       permuted_resolution(source.resolution, permutation)};
  Permutation work(source, permutation, byte_limit);
  for (std::uint32_t row = 0; row < tiles_for_side(new_height); ++row)
    for (std::uint32_t column = 0; column < tiles_for_side(new_width); ++column) {
      // Cancellation is checked before each tile; a cancelled or failed run returns without the
      // partial output.
      if (cancel.is_set()) return fail("The image operation was cancelled");
      TRY(work.add_tile(output, {column, row}));
    }
  TRY(validate_decoded_source(output));
  return output;
}

}  // namespace quib
