#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quib::hevc {

// Sets the entries of a per-block map (blocks of 1 << log2_unit samples, `stride`
// entries per row) that cover the square of 1 << log2_size samples at (x0, y0); a square
// smaller than one block sets the block holding it.
template <typename T>
void fill_map_square(std::vector<T>& map, std::uint64_t stride, unsigned log2_unit, std::uint32_t x0,
                     std::uint32_t y0, unsigned log2_size, T value) {
  const std::uint64_t count = log2_size > log2_unit ? std::uint64_t(1) << (log2_size - log2_unit) : 1;
  auto row = map.begin() + static_cast<std::ptrdiff_t>((y0 >> log2_unit) * stride + (x0 >> log2_unit));
  for (std::uint64_t i = 0; i < count; ++i, row += static_cast<std::ptrdiff_t>(stride)) std::fill_n(row, count, value);
}

}  // namespace quib::hevc
