/*
 * Turns a `clap` property's fractions into a pixel crop of the decoded picture.
 * apply_clean_aperture checks the denominators, makes each side a whole number through crop_side,
 * finds each origin through clean_aperture_offsets, then checks that the crop lies inside the
 * picture.
 */
#include "layer-photo/photo/heif/properties/clean_aperture.h"

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// One side of the crop: numerator over denominator, a whole number.
Result<std::uint32_t> crop_side(std::uint32_t numerator, std::uint32_t denominator) {
  // The caller has already refused a zero denominator. Example: 300/2 gives 150, while 301/2
  // fails.
  if (numerator % denominator != 0) return fail(kInvalidAvifCleanAperture);
  return numerator / denominator;
}

// Origin plus side stays within the picture's side.
bool fits(std::uint32_t origin, std::uint32_t side, std::uint32_t full) {
  // checked_add catches a sum past 2^32 − 1, which would otherwise wrap and pass the comparison.
  const auto end = checked_add(origin, side);
  return end && *end <= full;
}

}  // namespace

Result<std::uint32_t> clean_aperture_offsets(std::uint32_t full, std::uint32_t clean,
                                             std::int32_t offset_n, std::uint32_t offset_d) {
  require_invariant(offset_d != 0, "clean aperture offset with a zero denominator");
  // Twice the origin times offset_d; its magnitude stays below 2^65.
  const __int128 twice_scaled =
      (static_cast<__int128>(full) - clean) * offset_d + 2 * static_cast<__int128>(offset_n);
  const __int128 divisor = 2 * static_cast<__int128>(offset_d);
  // A negative origin is refused, and so is one that is not a whole number. A clean side larger
  // than the full side can make the value negative.
  if (twice_scaled < 0 || twice_scaled % divisor != 0) return fail(kInvalidAvifCleanApertureOffset);
  const __int128 origin = twice_scaled / divisor;
  if (origin > UINT32_MAX) return fail(kAvifCleanApertureOverflow);
  return static_cast<std::uint32_t>(origin);
}

Result<CleanApertureCrop> apply_clean_aperture(const ItemProperties& properties,
                                               std::uint32_t width, std::uint32_t height) {
  if (!properties.clean_aperture) return CleanApertureCrop{0, 0, width, height};
  const CleanAperture& aperture = *properties.clean_aperture;
  // All four denominators are checked before any division.
  if (aperture.width_d == 0 || aperture.height_d == 0 || aperture.horizontal_offset_d == 0 ||
      aperture.vertical_offset_d == 0)
    return fail(kInvalidAvifCleanAperture);
  CleanApertureCrop crop;
  crop.width = TRY(crop_side(aperture.width_n, aperture.width_d));
  crop.height = TRY(crop_side(aperture.height_n, aperture.height_d));
  crop.x = TRY(clean_aperture_offsets(width, crop.width, aperture.horizontal_offset_n,
                                      aperture.horizontal_offset_d));
  crop.y = TRY(clean_aperture_offsets(height, crop.height, aperture.vertical_offset_n,
                                      aperture.vertical_offset_d));
  // An empty crop is refused, and so is one that passes either edge of the picture.
  if (crop.width == 0 || crop.height == 0 || !fits(crop.x, crop.width, width) ||
      !fits(crop.y, crop.height, height))
    return fail(kAvifCleanApertureExceedsImage);
  return crop;
}

}  // namespace quib
