#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// The decoded block, reused from block to block. `coefficients` holds N × N values in
// raster order (entry (y << log2TrafoSize) + x): scaled transform coefficients, or the
// residual itself for transform-skip and bypass blocks; positions without a level are 0.
struct ResidualBlock {
  alignas(32) std::array<std::int16_t, 32 * 32> coefficients{};
  std::uint32_t LastSignificantCoeffX = 0;
  std::uint32_t LastSignificantCoeffY = 0;
  std::uint8_t log2TrafoSize = 2;
  bool transform_skip_flag = false;
  bool cu_transquant_bypass_flag = false;
  // Every column from column_end and every row from row_end holds only zeros.
  std::uint8_t column_end = 0;
  std::uint8_t row_end = 0;
};

}  // namespace quib::hevc
