#pragma once

#include <cstdint>

namespace quib {

// Colour code points as ITU-T H.273 numbers them, from an `nclx` colour box or a decoder.
struct ColorCodePoints {
  std::uint16_t colour_primaries = 2;
  std::uint16_t transfer_characteristics = 2;
  std::uint16_t matrix_coefficients = 2;
  bool full_range_flag = false;

  bool operator==(const ColorCodePoints&) const = default;
};

}  // namespace quib
