/*
 * Swaps adjacent byte pairs in place, flipping each 16-bit sample's byte order.
 */
#include "layer-core/color/sample_byte_order.h"

#include <utility>

namespace quib {

void reverse_u16_byte_order(std::span<std::uint8_t> samples) {
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
}

}  // namespace quib
