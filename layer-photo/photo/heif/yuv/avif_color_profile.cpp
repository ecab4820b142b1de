/*
 * Turns an image's colour code points and optional ICC profile into an AvifColorSpace: profile
 * bytes if any, a working space, and a flag. PQ and HLG transfers fail before anything else. An
 * ICC profile is copied and used as is. Without one, unspecified code points give sRGB with the
 * flag set; the sRGB transfer with BT.709 or Display P3 primaries selects a working space with no
 * profile. Other listed primaries are built into a profile by nclx_to_profile.
 */
#include "layer-photo/photo/heif/yuv/avif_color_profile.h"

#include <vector>

#include "layer-photo/icc/format_profiles.h"

namespace quib {
namespace {

// Used for both primaries and transfer. Either one being unspecified selects the fallback.
constexpr std::uint16_t kUnspecified = 2;
constexpr std::uint16_t kBt709Primaries = 1;
constexpr std::uint16_t kDisplayP3Primaries = 12;
constexpr std::uint16_t kSrgbTransfer = 13;
constexpr std::uint16_t kPqTransfer = 16;
constexpr std::uint16_t kHlgTransfer = 18;

constexpr FloatChromaticity kD65 = {0.3127f, 0.3290f};
constexpr FloatChromaticity kIlluminantC = {0.310f, 0.316f};

// The red, green, blue and white chromaticities of the colour primaries that can become a
// profile, as ITU-T H.273 gives them.
std::optional<NclxChromaticities> primaries_chromaticities(std::uint16_t colour_primaries) {
  // Codes not listed return none, which avif_color_profile turns into
  // kUnsupportedHeifColorPrimaries. Codes 6 and 7 share one set.
  switch (colour_primaries) {
    case 1:
      return NclxChromaticities{{0.640f, 0.330f}, {0.300f, 0.600f}, {0.150f, 0.060f}, kD65};
    case 4:
      return NclxChromaticities{{0.67f, 0.33f}, {0.21f, 0.71f}, {0.14f, 0.08f}, kIlluminantC};
    case 5:
      return NclxChromaticities{{0.64f, 0.33f}, {0.29f, 0.60f}, {0.15f, 0.06f}, kD65};
    case 6:
    case 7:
      return NclxChromaticities{{0.630f, 0.340f}, {0.310f, 0.595f}, {0.155f, 0.070f}, kD65};
    case 8:
      return NclxChromaticities{{0.681f, 0.319f}, {0.243f, 0.692f}, {0.145f, 0.049f}, kIlluminantC};
    case 9:
      return NclxChromaticities{{0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f}, kD65};
    case 11:
      // Code 11 is the only entry with its own white point. Code 12 has the same primaries with
      // D65.
      return NclxChromaticities{
          {0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}, {0.314f, 0.351f}};
    case 12:
      return NclxChromaticities{{0.680f, 0.320f}, {0.265f, 0.690f}, {0.150f, 0.060f}, kD65};
    case 22:
      return NclxChromaticities{{0.630f, 0.340f}, {0.295f, 0.605f}, {0.155f, 0.077f}, kD65};
    default:
      return std::nullopt;
  }
}

}  // namespace

Result<AvifColorSpace> avif_color_profile(
    const ColorCodePoints& code_points, std::optional<std::span<const std::uint8_t>> icc_profile) {
  const std::uint16_t primaries = code_points.colour_primaries;
  const std::uint16_t transfer = code_points.transfer_characteristics;
  // Checked before the ICC branch, so an embedded profile does not let an HDR transfer through.
  if (transfer == kPqTransfer || transfer == kHlgTransfer) return fail(kHdrHeifNeedsSdrConversion);
  if (icc_profile) {
    std::vector<std::uint8_t> bytes(icc_profile->begin(), icc_profile->end());
    return AvifColorSpace{new_byte_content(std::move(bytes)), WorkingSpace::Srgb, false};
  }
  // Either value unspecified gives sRGB with no profile and the third field true.
  if (primaries == kUnspecified || transfer == kUnspecified)
    return AvifColorSpace{std::nullopt, WorkingSpace::Srgb, true};
  if (transfer == kSrgbTransfer && primaries == kBt709Primaries)
    return AvifColorSpace{std::nullopt, WorkingSpace::Srgb, false};
  if (transfer == kSrgbTransfer && primaries == kDisplayP3Primaries)
    return AvifColorSpace{std::nullopt, WorkingSpace::DisplayP3, false};
  // For example, primaries 1 with transfer 1 are not caught above and get a generated profile.
  // Primaries 3 fail here.
  const auto chromaticities = primaries_chromaticities(primaries);
  if (!chromaticities) return fail(kUnsupportedHeifColorPrimaries);
  return AvifColorSpace{TRY(nclx_to_profile(*chromaticities, transfer)), WorkingSpace::Srgb, false};
}

}  // namespace quib
