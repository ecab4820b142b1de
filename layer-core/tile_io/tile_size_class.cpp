/*
 * Rounds sizes to classes; e.g. 5,000 gives step 8,192 / 8 = 1,024 and class 5,120.
 */
#include "layer-core/tile_io/tile_size_class.h"

#include <bit>

namespace quib {

std::uint64_t tile_size_class(std::uint64_t n) {
  constexpr std::uint64_t kSmallestClass = 4096;
  if (n <= kSmallestClass) return kSmallestClass;
  std::uint64_t step = std::bit_ceil(n) / 8;
  return (n + step - 1) / step * step;
}

}  // namespace quib
