#pragma once

#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

enum class ResolutionUnit : std::uint8_t { PerInch = 0, PerCentimetre = 1, PerMetre = 2, None = 255 };

// Physical resolution: on each axis numerator / denominator pixels per unit.
// With the unit None the four numbers mean nothing.
struct ImageResolution {
  std::uint32_t x_numerator = 0;
  std::uint32_t x_denominator = 0;
  std::uint32_t y_numerator = 0;
  std::uint32_t y_denominator = 0;
  ResolutionUnit unit = ResolutionUnit::None;

  bool operator==(const ImageResolution&) const = default;
};

// All four numbers must be above 0.
Status check_resolution(const ImageResolution& resolution);

}  // namespace quib
