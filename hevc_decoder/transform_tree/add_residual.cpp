/*
 * Adds a square residual onto the prediction samples in place, for 8- and 16-bit planes.
 */
#include "hevc_decoder/transform_tree/add_residual.h"

#include <algorithm>

namespace quib::hevc {

template <typename Sample>
void add_residual(Sample* destination, std::size_t stride, const std::int16_t* residual, int log2_size,
                  unsigned max_sample) {
  const int size = 1 << log2_size;
  const int max_value = static_cast<int>(max_sample);
  for (int y = 0; y < size; ++y) {
    Sample* row = destination + y * stride;
    // The residual's rows are packed at its own width, 1 << log2_size, not at the plane's stride.
    const std::int16_t* source = residual + (y << log2_size);
    // The sum is taken in int, so a negative residual can't wrap the unsigned sample; at max 255,
    // 3 + (−10) clamps to 0 and 250 + 10 to 255.
    for (int x = 0; x < size; ++x) row[x] = static_cast<Sample>(std::clamp(row[x] + source[x], 0, max_value));
  }
}

template void add_residual<std::uint8_t>(std::uint8_t*, std::size_t, const std::int16_t*, int, unsigned);
template void add_residual<std::uint16_t>(std::uint16_t*, std::size_t, const std::int16_t*, int, unsigned);

}  // namespace quib::hevc
