#pragma once

#include <array>
#include <cstdint>

#include "layer-photo/photo/heif/yuv/chroma_interpolation.h"
#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kUnsupportedAvifYuvMatrix[] = "Unsupported AVIF YUV matrix";

enum class YuvMatrix : std::uint8_t { Identity, YCgCo, LumaWeights };

// How to turn the YUV samples of one image into RGB: the luma weights of red and blue (0 for
// the identity and YCgCo matrices), the code points, and the constants the conversion derives
// from them, computed once.
struct YuvConversion {
  float kr = 0.0f;
  float kb = 0.0f;
  ColorCodePoints code_points;
  YuvMatrix matrix = YuvMatrix::LumaWeights;
  // 2 (1 − kr) and 2 (1 − kb).
  float cr_to_red = 0.0f;
  float cb_to_blue = 0.0f;
  // kb (1 − kb), kr (1 − kr) and 1 − kr − kb of the green term.
  float cb_to_green = 0.0f;
  float cr_to_green = 0.0f;
  float green_divisor = 1.0f;
  // The normalisation for bit depths 8, 10 and 12.
  std::array<YuvNormalisation, 3> normalisations{};

  const YuvNormalisation& normalisation(std::uint8_t bit_depth) const;
};

Result<YuvConversion> yuv_matrix_coefficients(const ColorCodePoints& code_points,
                                              ChromaLayout chroma_layout);

// Red, green, blue, each 0 to 2^d − 1, and 2^d − 1 where alpha would be.
using RgbSamples = std::array<std::uint16_t, 4>;

// The RGB of pixel (x, y) at output depth d (1 to 16). The image's alpha is not read.
RgbSamples yuv_sample_to_rgb(const YuvConversion& conversion, const YuvImage& image,
                             std::uint32_t x, std::uint32_t y, std::uint8_t output_depth);

// The RGB of pixel (x, y) at the image's own bit depth.
RgbSamples yuv_sample_to_rgb_same_depth(const YuvConversion& conversion, const YuvImage& image,
                                        std::uint32_t x, std::uint32_t y);

}  // namespace quib
