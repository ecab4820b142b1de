#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quib::hevc {

// Positions in a NAL unit payload with and without its emulation_prevention_three_bytes,
// given the escaped positions of those bytes in ascending order.

// The escaped position of the byte at `unescaped`.
std::size_t escaped_position(std::span<const std::uint32_t> emulation_prevention_positions, std::size_t unescaped);

// The unescaped position of the first payload byte at or after `escaped` that is not an
// emulation_prevention_three_byte.
std::size_t unescaped_position(std::span<const std::uint32_t> emulation_prevention_positions, std::size_t escaped);

}  // namespace quib::hevc
