/*
 * Converts byte positions in a NAL unit payload between escaped and unescaped forms, using the
 * ascending escaped positions of the removed emulation_prevention_three_bytes.
 */
#include "hevc_decoder/slice/entry_points.h"

#include <algorithm>

namespace quib::hevc {

std::size_t escaped_position(std::span<const std::uint32_t> emulation_prevention_positions, std::size_t unescaped) {
  std::size_t escaped = unescaped;
  for (std::uint32_t removed : emulation_prevention_positions) {
    // Each removed byte at or before the running position pushes it one further. Example: with
    // removed bytes {2, 5}, unescaped 4 steps to 5, then to 6.
    if (removed > escaped) break;
    ++escaped;
  }
  return escaped;
}

std::size_t unescaped_position(std::span<const std::uint32_t> emulation_prevention_positions, std::size_t escaped) {
  auto before = std::lower_bound(emulation_prevention_positions.begin(), emulation_prevention_positions.end(), escaped);
  return escaped - static_cast<std::size_t>(before - emulation_prevention_positions.begin());
}

}  // namespace quib::hevc
