#pragma once

#include <cstddef>
#include <cstdint>

namespace quib::hevc {

// Adds an N × N residual (raster order) to the prediction in place, each sum clipped to
// 0 .. max_sample.
template <typename Sample>
void add_residual(Sample* destination, std::size_t stride, const std::int16_t* residual, int log2_size,
                  unsigned max_sample);

extern template void add_residual<std::uint8_t>(std::uint8_t*, std::size_t, const std::int16_t*, int, unsigned);
extern template void add_residual<std::uint16_t>(std::uint16_t*, std::size_t, const std::int16_t*, int, unsigned);

}  // namespace quib::hevc
