#pragma once

#include <cstdint>
#include <span>

namespace quib {

// CRC-32 of the IEEE polynomial (the ZIP and PNG one) of the bytes, continuing `crc`, the
// CRC-32 of the bytes before them (0 for none). Carry-less multiplication serves when the
// processor has it.
std::uint32_t crc32_of(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

}  // namespace quib
