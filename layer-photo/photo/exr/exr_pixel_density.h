#pragma once

#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidExrPixelDensity[] = "Invalid OpenEXR pixel density";
inline constexpr char kExrPixelDensityTooSmall[] = "OpenEXR pixel density is too small";

struct ExrDensityRatio {
  std::uint32_t numerator = 0;
  std::uint32_t denominator = 0;
};

// A density in pixels per inch as a ratio: the denominator is min(⌊(2^32 − 1) / d⌋,
// 10000), the numerator d × denominator rounded half away from zero. The density must be
// finite, above 0 and at most 2^32 − 1, and must not round to 0.
Result<ExrDensityRatio> exr_pixel_density(double density);

}  // namespace quib
