#pragma once

#include <cstdint>
#include <span>

namespace quib {

// Reverses the two bytes of every complete 16-bit sample in place (big-endian to
// little-endian and back); an odd last byte stays.
void reverse_u16_byte_order(std::span<std::uint8_t> samples);

}  // namespace quib
