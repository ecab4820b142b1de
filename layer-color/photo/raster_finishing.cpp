/*
 * Checks a whole-frame decode's size and working memory against the import limits before any pixel
 * buffer is allocated. It also hands out zero-filled buffers, turning an allocation failure into
 * an error result.
 */
#include "layer-color/photo/raster_finishing.h"

#include <new>
#include <stdexcept>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// The working memory of a decode; none when a term overflows.
std::optional<std::uint64_t> working_bytes(std::uint64_t pixels, std::uint64_t buffer, std::uint32_t width,
                                           const DecodeBudgetTerms& terms) {
  auto extra = checked_mul(pixels, terms.extra);
  if (!extra) return std::nullopt;
  auto with_buffer = checked_add(*extra, buffer);
  // 256 times a 32-bit width cannot overflow 64 bits, so only the product with bpp needs checking.
  auto band = checked_mul(std::uint64_t{256} * width, terms.bpp);
  if (!with_buffer || !band) return std::nullopt;
  auto with_band = checked_add(*with_buffer, *band);
  if (!with_band) return std::nullopt;
  auto with_fixed = checked_add(*with_band, terms.fixed);
  if (!with_fixed) return std::nullopt;
  return checked_add(*with_fixed, terms.variable);
}

}  // namespace

Result<std::uint64_t> check_decoded_budget(std::uint32_t width, std::uint32_t height,
                                           const DecodeBudgetTerms& terms, const ImportLimits& limits) {
  TRY(check_dimensions(limits, width, height));
  std::uint64_t pixels = std::uint64_t{width} * height;
  std::uint64_t buffer = TRY(size_mul(pixels, terms.bpp));
  auto working = working_bytes(pixels, buffer, width, terms);
  // Example: 1000 x 1000 at bpp 4 with no other terms gives a 4,000,000-byte buffer plus a
  // 1,024,000-byte band, 5,024,000 bytes in all.
  if (!working || *working > limits.codec_budget) return fail(kDecodedOverCodecBudget);
  return buffer;
}

Result<std::vector<std::uint8_t>> zeroed_buffer(std::uint64_t length) {
  // A zero length returns an empty vector before any conversion or allocation.
  if (length == 0) return std::vector<std::uint8_t>();
  std::size_t size = TRY(to_size(length));
  try {
    return std::vector<std::uint8_t>(size);
  } catch (const std::bad_alloc&) {
    return fail(kImageAllocationFailed);
  } catch (const std::length_error&) {
    return fail(kImageAllocationFailed);
  }
}

}  // namespace quib
