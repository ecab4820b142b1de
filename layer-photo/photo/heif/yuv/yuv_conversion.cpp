/*
 * Builds, from H.273 code points, the YuvConversion that turns one image's YUV samples into RGB
 * codes, and applies it to single pixels. yuv_matrix_coefficients picks the matrix kind, derives
 * the luma-weight constants and precomputes the normalisations for 8, 10 and 12 bits.
 * yuv_sample_to_rgb then normalises luma, interpolates both chroma channels and passes the three
 * values to the shared rgb_codes arithmetic. A switch selects the template instance for the matrix
 * kind.
 */
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"

#include "layer-photo/photo/heif/yuv/rgb_codes.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

struct LumaWeights {
  float kr = 0.0f;
  float kb = 0.0f;
};

// Codes 0 and 8 are handled before this is called; 2 takes the same weights as 5 and 6, and any
// unlisted code fails.
Result<LumaWeights> luma_weights(std::uint16_t matrix_coefficients) {
  switch (matrix_coefficients) {
    case 1:
      return LumaWeights{0.2126f, 0.0722f};
    case 2:
    case 5:
    case 6:
      return LumaWeights{0.299f, 0.114f};
    case 4:
      return LumaWeights{0.30f, 0.11f};
    case 7:
      return LumaWeights{0.212f, 0.087f};
    case 9:
      return LumaWeights{0.2627f, 0.0593f};
    default:
      return fail(kUnsupportedAvifYuvMatrix);
  }
}

// These two matrices need no luma weights and keep kr and kb at 0.
constexpr std::uint16_t kIdentityMatrixCoefficients = 0;
constexpr std::uint16_t kYCgCoMatrix = 8;

using rgb_codes::code_maximum;
using rgb_codes::pixel_codes;
using rgb_codes::to_code;

// Luma is stored at full resolution, so it is read directly without interpolation.
float luma_at(const YuvImage& image, const YuvNormalisation& normalisation, std::uint32_t x,
              std::uint32_t y) {
  return normalise_sample(image.row(y)[x].y, normalisation.luma_offset, normalisation.luma_scale);
}

// Any matrix value not caught by the first two cases, including LumaWeights, gets the luma-weight
// arithmetic.
RgbSamples codes_for(const YuvConversion& conversion, float luma, float cb, float cr,
                     float maximum) {
  switch (conversion.matrix) {
    case YuvMatrix::Identity:
      return pixel_codes<YuvMatrix::Identity>(conversion, luma, cb, cr, maximum);
    case YuvMatrix::YCgCo:
      return pixel_codes<YuvMatrix::YCgCo>(conversion, luma, cb, cr, maximum);
    case YuvMatrix::LumaWeights:
      break;
  }
  return pixel_codes<YuvMatrix::LumaWeights>(conversion, luma, cb, cr, maximum);
}

}  // namespace

const YuvNormalisation& YuvConversion::normalisation(std::uint8_t bit_depth) const {
  require_invariant(bit_depth == 8 || bit_depth == 10 || bit_depth == 12,
                    "YUV bit depth other than 8, 10 or 12");
  // Depth 8 maps to index 0, 10 to 1 and 12 to 2.
  return normalisations[(bit_depth - 8) / 2];
}

Result<YuvConversion> yuv_matrix_coefficients(const ColorCodePoints& code_points,
                                              ChromaLayout chroma_layout) {
  YuvConversion conversion;
  conversion.code_points = code_points;
  const std::uint16_t code = code_points.matrix_coefficients;
  if (code == kIdentityMatrixCoefficients) {
    // Identity is accepted only without subsampled chroma; 4:2:0 and 4:2:2 fail.
    if (chroma_layout != ChromaLayout::Monochrome && chroma_layout != ChromaLayout::Yuv444)
      return fail(kUnsupportedAvifYuvMatrix);
    conversion.matrix = YuvMatrix::Identity;
  } else if (code == kYCgCoMatrix) {
    // Limited-range YCgCo fails.
    if (!code_points.full_range_flag) return fail(kUnsupportedAvifYuvMatrix);
    conversion.matrix = YuvMatrix::YCgCo;
  } else {
    const LumaWeights weights = TRY(luma_weights(code));
    conversion.kr = weights.kr;
    conversion.kb = weights.kb;
    // With kr 0.299 and kb 0.114: cr_to_red 1.402, cb_to_blue 1.772, and green = luma − 0.344 cb −
    // 0.714 cr after the divide by 0.587.
    conversion.cr_to_red = 2.0f * (1.0f - weights.kr);
    conversion.cb_to_blue = 2.0f * (1.0f - weights.kb);
    conversion.cb_to_green = weights.kb * (1.0f - weights.kb);
    conversion.cr_to_green = weights.kr * (1.0f - weights.kr);
    conversion.green_divisor = 1.0f - weights.kr - weights.kb;
  }
  // Identity switches chroma to luma's offset and scale in every stored normalisation.
  const bool identity = conversion.matrix == YuvMatrix::Identity;
  for (std::uint8_t depth : {8, 10, 12})
    conversion.normalisations[(depth - 8) / 2] =
        yuv_normalisation(code_points.full_range_flag, depth, identity);
  return conversion;
}

RgbSamples yuv_sample_to_rgb(const YuvConversion& conversion, const YuvImage& image,
                             std::uint32_t x, std::uint32_t y, std::uint8_t output_depth) {
  require_invariant(x < image.width && y < image.height, "YUV pixel outside the image");
  const YuvNormalisation& normalisation = conversion.normalisation(image.bit_depth);
  // At 10 output bits the maximum is 1023, also written to the alpha slot.
  const float maximum = code_maximum(output_depth);
  const float luma = luma_at(image, normalisation, x, y);
  // Monochrome gives a grey from luma alone; chroma is never read.
  if (image.chroma_layout == ChromaLayout::Monochrome) {
    const std::uint16_t code = to_code(luma, maximum);
    return {code, code, code, static_cast<std::uint16_t>(maximum)};
  }
  // Both channels use the same taps and weights, chosen by the image's siting.
  const float cb = interpolate_chroma(image, x, y, ChromaChannel::Cb, normalisation);
  const float cr = interpolate_chroma(image, x, y, ChromaChannel::Cr, normalisation);
  return codes_for(conversion, luma, cb, cr, maximum);
}

RgbSamples yuv_sample_to_rgb_same_depth(const YuvConversion& conversion, const YuvImage& image,
                                        std::uint32_t x, std::uint32_t y) {
  // The output maximum matches the input depth, so 8-bit input yields 0 to 255 codes.
  return yuv_sample_to_rgb(conversion, image, x, y, image.bit_depth);
}

}  // namespace quib
