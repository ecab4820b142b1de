#pragma once

#include <cstdint>
#include <span>

namespace quib {

// True for at least 4 bytes whose little-endian 32-bit value is a DIB information-header size
// (12, 40, 52, 56, 64, 108 or 124): BMP data without its file header.
bool is_headerless_dib(std::span<const std::uint8_t> bytes);

}  // namespace quib
