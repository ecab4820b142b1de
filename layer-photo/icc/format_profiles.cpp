/*
 * Turns nclx, calibrated BMP and PNG colour data into encoded ICC profile content or a named
 * working space. The nclx and BMP paths validate their inputs, choose curves, build an RGB profile
 * and finish in embedded_profile, which names and encodes it. The PNG path picks one chunk by
 * precedence and builds a profile only from gAMA or cHRM.
 */
#include "layer-photo/icc/format_profiles.h"

#include <cmath>
#include <string_view>

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_encode.h"
#include "layer-photo/icc/tone_curve.h"

namespace quib {
namespace {

constexpr char kHeifUnsupportedTransfer[] = "Unsupported HEIF/AVIF transfer characteristic";
constexpr char kBmpUnsupportedColorants[] = "Unsupported calibrated BMP colorants";
constexpr char kBmpInvalidColorants[] = "Invalid calibrated BMP colorants";
constexpr char kBmpUnsupportedGamma[] = "Unsupported calibrated BMP gamma";
constexpr char kPngMatrixRange[] = "PNG matrix/range encoding is not supported for SDR editing";
constexpr char kPngHdrTransfer[] = "This PNG uses HDR transfer; SDR import would discard its range";
constexpr char kPngUnsupportedCicp[] = "This PNG cICP color encoding is not supported";
constexpr char kPngUnsupportedGamma[] = "Unsupported PNG gamma";

constexpr std::uint8_t kCicpBt709Primaries = 1;
constexpr std::uint8_t kCicpDisplayP3Primaries = 12;
constexpr std::uint8_t kCicpSrgbTransfer = 13;
constexpr std::uint8_t kCicpPqTransfer = 16;
constexpr std::uint8_t kCicpHlgTransfer = 18;

// Setting the description after building replaces the builder's generic one, so the encoded bytes
// carry the format's own name.
Result<ContentRef> embedded_profile(IccProfile& profile, std::string_view description) {
  TRY(set_profile_description(profile, description));
  return new_byte_content(TRY(encode_icc_profile(profile)));
}

// The BT.709 family of curves: linear below d, a power with offset above.
ToneCurve bt709_style_curve(float alpha, float d) {
  // For alpha 1.099 the first four arguments are about 2.222, 0.910, 0.090 and 0.222, with d as
  // the breakpoint between the linear and power parts.
  return parametric_curve(1.0f / 0.45f, 1.0f / alpha, (alpha - 1.0f) / alpha, 1.0f / 4.5f, d);
}

// Codes 1, 6 and 14 share one BT.709-style curve, and 15 uses slightly different constants. Codes
// 4 and 5 are pure gammas, 8 is linear and 13 is the sRGB curve. Codes 16 and 18, which this file
// names PQ and HLG for cICP, get their own message, and any other code is unsupported.
Result<ToneCurve> nclx_curve(std::uint16_t transfer) {
  switch (transfer) {
    case 1:
    case 6:
    case 14: return bt709_style_curve(1.099f, 0.081f);
    case 15: return bt709_style_curve(1.0993f, 0.08145f);
    case 4: return gamma_curve(2.2f);
    case 5: return gamma_curve(2.8f);
    case 8: return linear_curve();
    case 13: return working_space_curve(WorkingSpace::Srgb);
    case 16:
    case 18: return fail(kHdrHeifNeedsSdrConversion);
    default: return fail(kHeifUnsupportedTransfer);
  }
}

Chromaticity widened(FloatChromaticity xy) { return {xy.x, xy.y}; }

bool finite_non_negative(double value) { return std::isfinite(value) && value >= 0.0; }

bool gamma_in_range(double gamma) { return gamma >= 0.1 && gamma <= 10.0; }

Result<PngColorResult> png_cicp_space(const PngCicp& cicp) {
  if (cicp.matrix_coefficients != 0 || !cicp.full_range) return fail(kPngMatrixRange);
  if (cicp.transfer_characteristics == kCicpPqTransfer ||
      cicp.transfer_characteristics == kCicpHlgTransfer)
    return fail(kPngHdrTransfer);
  if (cicp.transfer_characteristics == kCicpSrgbTransfer) {
    if (cicp.color_primaries == kCicpBt709Primaries) return PngColorResult{};
    if (cicp.color_primaries == kCicpDisplayP3Primaries)
      return PngColorResult{std::nullopt, WorkingSpace::DisplayP3, false};
  }
  return fail(kPngUnsupportedCicp);
}

// Starts from sRGB and replaces only what is present, so a file with just gAMA keeps the sRGB
// chromaticities.
Result<ContentRef> png_gamma_profile(const PngColorChunks& chunks) {
  Chromaticity white = working_space_white(WorkingSpace::Srgb);
  Primaries primaries = working_space_primaries(WorkingSpace::Srgb);
  if (chunks.chromaticities) {
    const auto& values = *chunks.chromaticities;
    // cHRM stores values times 100000, so 31270 becomes 0.3127; the pairs run white, red, green,
    // blue.
    auto pair = [&](std::size_t i) {
      return Chromaticity{values[i] / 100000.0, values[i + 1] / 100000.0};
    };
    white = pair(0);
    primaries = {pair(2), pair(4), pair(6)};
  }
  ToneCurve curve = working_space_curve(WorkingSpace::Srgb);
  if (chunks.gamma) {
    // gAMA holds the encoding exponent, so the curve takes its reciprocal: 45455 gives 0.45455 and
    // a curve of about 2.2.
    const double gamma = *chunks.gamma / 100000.0;
    if (gamma < 0.01 || gamma > 10.0) return fail(kPngUnsupportedGamma);
    curve = gamma_curve(static_cast<float>(1.0 / gamma));
  }
  // Colour types 0 and 4 give 0 here and get a gray profile; types 2, 3 and 6 stay RGB.
  const bool gray = (chunks.color_type & 0x03) == 0;
  IccProfile profile = TRY(build_rgb_profile(white, primaries, curve, gray));
  return new_byte_content(TRY(encode_icc_profile(profile)));
}

}  // namespace

Result<ContentRef> nclx_to_profile(const NclxChromaticities& chromaticities,
                                   std::uint16_t transfer_characteristics) {
  const ToneCurve curve = TRY(nclx_curve(transfer_characteristics));
  const Primaries primaries = {widened(chromaticities.red), widened(chromaticities.green),
                               widened(chromaticities.blue)};
  IccProfile profile =
      TRY(build_rgb_profile(widened(chromaticities.white), primaries, curve, false));
  return embedded_profile(profile, "HEIF/AVIF source RGB");
}

// Y must be positive because the builder later demands y > 0. For example, (0.4124, 0.2126,
// 0.0193) sums to 0.6443 and gives about (0.640, 0.330).
Result<Chromaticity> check_bmp_colorants(const Vector3& xyz) {
  for (double component : xyz)
    if (!finite_non_negative(component)) return fail(kBmpUnsupportedColorants);
  const double sum = xyz[0] + xyz[1] + xyz[2];
  if (xyz[1] <= 0.0 || sum <= 0.0) return fail(kBmpInvalidColorants);
  return Chromaticity{xyz[0] / sum, xyz[1] / sum};
}

Result<ContentRef> bmp_calibrated_profile(const BmpEndpoints& endpoints, const Vector3& gammas) {
  Vector3 white_xyz;
  for (std::size_t i = 0; i < 3; ++i)
    white_xyz[i] = endpoints.red[i] + endpoints.green[i] + endpoints.blue[i];
  // A bad white fails at once, but colorant errors wait until after the gamma check, so a bad
  // gamma is reported before a bad colorant.
  const Chromaticity white = TRY(check_bmp_colorants(white_xyz));
  const Result<Chromaticity> red = check_bmp_colorants(endpoints.red);
  const Result<Chromaticity> green = check_bmp_colorants(endpoints.green);
  const Result<Chromaticity> blue = check_bmp_colorants(endpoints.blue);
  for (double gamma : gammas)
    if (!gamma_in_range(gamma)) return fail(kBmpUnsupportedGamma);
  for (const Result<Chromaticity>* colorant : {&red, &green, &blue})
    if (!colorant->has_value()) return fail(colorant->error());
  // The red gamma goes on all three channels first; channels 1 and 2 are then given the green and
  // blue gammas.
  IccProfile profile = TRY(build_rgb_profile(white, {*red, *green, *blue},
                                             gamma_curve(static_cast<float>(gammas[0])), false));
  TRY(profile.set_rgb_curve(1, gamma_curve(static_cast<float>(gammas[1]))));
  TRY(profile.set_rgb_curve(2, gamma_curve(static_cast<float>(gammas[2]))));
  return embedded_profile(profile, "Calibrated BMP RGB");
}

// Precedence is cICP, then iCCP, then sRGB, then gAMA or cHRM, and lower chunks are ignored. Only
// when none is present is sRGB marked as assumed.
Result<PngColorResult> png_color_to_profile(const PngColorChunks& chunks) {
  if (chunks.cicp) return png_cicp_space(*chunks.cicp);
  if (chunks.iccp_profile) {
    // The iCCP bytes are copied as they are, without being parsed.
    std::vector<std::uint8_t> bytes(chunks.iccp_profile->begin(), chunks.iccp_profile->end());
    return PngColorResult{new_byte_content(std::move(bytes)), WorkingSpace::Srgb, false};
  }
  if (chunks.srgb) return PngColorResult{};
  if (chunks.gamma || chunks.chromaticities)
    return PngColorResult{TRY(png_gamma_profile(chunks)), WorkingSpace::Srgb, false};
  return PngColorResult{std::nullopt, WorkingSpace::Srgb, true};
}

}  // namespace quib
