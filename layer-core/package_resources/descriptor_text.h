#pragma once

#include <cstdint>
#include <string>

namespace quib {

// How descriptors write lengths and offsets: decimal digits, as a JSON string.
std::string decimal_text(std::uint64_t value);

// How descriptors write a CRC-32: 8 lowercase hex digits, zero-padded.
std::string crc32_text(std::uint32_t crc);

}  // namespace quib
