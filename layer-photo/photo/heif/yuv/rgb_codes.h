#pragma once

#include <algorithm>
#include <cstdint>

#include "layer-photo/photo/heif/yuv/yuv_conversion.h"

// The arithmetic every form of the YUV to RGB conversion shares, inlined into each so that
// the per-pixel rule and the whole-row form compute the same floats in the same order.
namespace quib::rgb_codes {

struct RgbValues {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
};

template <YuvMatrix matrix>
[[gnu::always_inline]] inline RgbValues apply_matrix(const YuvConversion& conversion, float luma,
                                                     float cb, float cr) {
  if constexpr (matrix == YuvMatrix::Identity) {
    return {cr, luma, cb};
  } else if constexpr (matrix == YuvMatrix::YCgCo) {
    return {luma - cb + cr, luma + cb, luma - cb - cr};
  } else {
    return {luma + conversion.cr_to_red * cr,
            luma - 2.0f * (conversion.cb_to_green * cb + conversion.cr_to_green * cr) /
                       conversion.green_divisor,
            luma + conversion.cb_to_blue * cb};
  }
}

// 0 to 1 scaled to 0 to `maximum`, to the nearest integer with halves rounded up; values
// outside 0 to 1 give 0 or `maximum`. Clamping after the scaling gives the same codes as
// clamping before it (the product is monotonic and exact at 0 and 1) and keeps the loop free
// of branches. |value| stays far below 2^31 / 65535 for any 16-bit samples.
[[gnu::always_inline]] inline std::uint16_t to_code(float value, float maximum) {
  const float scaled = value * maximum;
  const auto whole = static_cast<std::int32_t>(scaled);
  const std::int32_t rounded =
      whole + static_cast<std::int32_t>(scaled - static_cast<float>(whole) >= 0.5f);
  return static_cast<std::uint16_t>(std::clamp(rounded, 0, static_cast<std::int32_t>(maximum)));
}

inline float code_maximum(std::uint8_t depth) { return static_cast<float>((1u << depth) - 1); }

template <YuvMatrix matrix>
[[gnu::always_inline]] inline RgbSamples pixel_codes(const YuvConversion& conversion, float luma,
                                                     float cb, float cr, float maximum) {
  const RgbValues rgb = apply_matrix<matrix>(conversion, luma, cb, cr);
  const auto top = static_cast<std::uint16_t>(maximum);
  return {to_code(rgb.red, maximum), to_code(rgb.green, maximum), to_code(rgb.blue, maximum), top};
}

}  // namespace quib::rgb_codes
