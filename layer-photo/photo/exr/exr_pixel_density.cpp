/*
 * Turns a pixels-per-inch density into a 32-bit ratio, using the finest denominator up to 10000
 * that keeps the numerator within 2^32 − 1.
 */
#include "layer-photo/photo/exr/exr_pixel_density.h"

#include <algorithm>
#include <cmath>

namespace quib {
namespace {

constexpr double kLargest = 4294967295.0;
constexpr double kFinestDenominator = 10000.0;

}  // namespace

Result<ExrDensityRatio> exr_pixel_density(double density) {
  if (!std::isfinite(density) || density <= 0.0 || density > kLargest) return fail(kInvalidExrPixelDensity);
  // Density 72 gives min(59652323, 10000) = 10000 and a numerator of 720000.
  double denominator = std::min(std::floor(kLargest / density), kFinestDenominator);
  double numerator = std::round(denominator * density);
  if (numerator == 0.0) return fail(kExrPixelDensityTooSmall);
  return ExrDensityRatio{static_cast<std::uint32_t>(numerator), static_cast<std::uint32_t>(denominator)};
}

}  // namespace quib
