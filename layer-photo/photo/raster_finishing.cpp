/*
 * Sizes and allocates decoded pictures and finishes them. check_decoded_budget checks the
 * estimated working memory of a decode against codec_budget and returns the picture's own byte
 * count. The buffer helpers turn allocation exceptions into error texts. finish_decoded_raster
 * cuts a packed buffer into rows for a SourceBuilder, and apply_orientation sets the resolution
 * and permutes the pixels.
 */
#include "layer-photo/photo/raster_finishing.h"

#include <new>
#include <stdexcept>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/platform/memory_pages.h"
#include "layer-core/raster/source_permutation.h"

namespace quib {
namespace {

// The working memory of a decode; none when a term overflows.
std::optional<std::uint64_t> working_bytes(std::uint64_t pixels, std::uint64_t buffer, std::uint32_t width,
                                           const DecodeBudgetTerms& terms) {
  // Working memory is pixels times extra, plus the picture buffer, plus a 256-row band of width
  // times bpp, plus the fixed and variable terms. Example: width 100, height 50, bpp 4, other
  // terms 0 gives 20000 + 102400 = 122400.
  auto extra = checked_mul(pixels, terms.extra);
  if (!extra) return std::nullopt;
  auto with_buffer = checked_add(*extra, buffer);
  // 256 times a 32-bit width cannot overflow 64 bits; only the multiplication by bpp is checked.
  auto band = checked_mul(std::uint64_t{256} * width, terms.bpp);
  if (!with_buffer || !band) return std::nullopt;
  auto with_band = checked_add(*with_buffer, *band);
  if (!with_band) return std::nullopt;
  auto with_fixed = checked_add(*with_band, terms.fixed);
  if (!with_fixed) return std::nullopt;
  return checked_add(*with_fixed, terms.variable);
}

// `length` bytes as the buffer type makes them when resized; huge pages are asked for before
// the first touch.
template <typename Buffer>
Result<Buffer> picture_buffer(std::uint64_t length) {
  // A zero length returns an empty buffer without reserving, so no null data pointer is passed to
  // advise_huge_pages.
  if (length == 0) return Buffer();
  std::size_t size = TRY(to_size(length));
  try {
    Buffer buffer;
    // Reserving first gives the memory an address for the advice before resize makes the first
    // write.
    buffer.reserve(size);
    advise_huge_pages(buffer.data(), size);
    buffer.resize(size);
    return buffer;
  } catch (const std::bad_alloc&) {
    return fail(kImageAllocationFailed);
  } catch (const std::length_error&) {
    return fail(kImageAllocationFailed);
  }
}

}  // namespace

Result<std::uint64_t> check_decoded_budget(std::uint32_t width, std::uint32_t height,
                                           const DecodeBudgetTerms& terms, const ImportLimits& limits) {
  TRY(check_dimensions(limits, width, height));
  std::uint64_t pixels = std::uint64_t{width} * height;
  std::uint64_t buffer = TRY(size_mul(pixels, terms.bpp));
  auto working = working_bytes(pixels, buffer, width, terms);
  // The working estimate is what must fit codec_budget, but only the picture buffer's size is
  // returned.
  if (!working || *working > limits.codec_budget) return fail(kDecodedOverCodecBudget);
  return buffer;
}

Result<std::vector<std::uint8_t>> zeroed_buffer(std::uint64_t length) {
  return picture_buffer<std::vector<std::uint8_t>>(length);
}

Result<UninitializedBytes> uninitialized_buffer(std::uint64_t length) {
  return picture_buffer<UninitializedBytes>(length);
}

Result<DecodedSource> finish_decoded_raster(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                            std::uint32_t height, ColorDescription description,
                                            const ExifOrientation& placement, const ImportLimits& limits) {
  std::uint64_t row_bytes = TRY(size_mul(channel_count(description.layout), width,
                                         sample_bytes(description.sample_format)));
  std::uint64_t expected = TRY(size_mul(row_bytes, height));
  // The pixels must match the layout exactly; a short or long buffer is refused.
  if (pixels.size() != expected) return fail(kIncompleteDecodedImage);
  // The loop below steps by row_bytes.
  require_invariant(row_bytes > 0, "decoded rows of zero length");
  return build_decoded_raster(width, height, std::move(description), placement, limits,
                              [&](SourceBuilder& builder) -> Status {
                                for (std::size_t at = 0; at < pixels.size(); at += row_bytes)
                                  TRY(push_source_row(builder, pixels.subspan(at, row_bytes)));
                                return {};
                              });
}

Result<DecodedSource> build_decoded_raster(std::uint32_t width, std::uint32_t height, ColorDescription description,
                                           const ExifOrientation& placement, const ImportLimits& limits,
                                           FunctionRef<Status(SourceBuilder&)> push_rows) {
  SourceBuilder builder = TRY(new_source_builder(width, height, std::move(description), limits.decoded_budget));
  TRY(push_rows(builder));
  DecodedSource source = TRY(finish_source(std::move(builder)));
  return apply_orientation(std::move(source), placement.resolution, placement.orientation,
                           limits.decoded_budget);
}

Result<DecodedSource> apply_orientation(DecodedSource source, const ImageResolution& resolution,
                                        std::uint16_t orientation, std::uint64_t byte_limit) {
  // A resolution with no unit is cleared entirely.
  source.resolution = resolution.unit == ResolutionUnit::None ? ImageResolution{} : resolution;
  // Orientation 1 is upright and returns the source unchanged.
  if (orientation == 1) return source;
  auto permutation = orientation_permutation(orientation, source.width, source.height);
  // An orientation value with no permutation fails.
  if (!permutation) return fail(kInvalidSourceOrientation);
  // The permutation gets a flag of its own that nothing sets: it is never cancelled from outside.
  CancelFlag never_cancelled;
  return permute_source(source, permutation->new_width, permutation->new_height, *permutation, byte_limit,
                        never_cancelled);
}

}  // namespace quib
