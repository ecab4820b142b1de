#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quib {

// A box, brand or item type: four bytes as they stand in the file, compared byte by byte.
using FourCc = std::array<std::uint8_t, 4>;

consteval FourCc four_cc(const char (&text)[5]) {
  return {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
          static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])};
}

// The four bytes as one big-endian number: a switch over box types compares each type once.
constexpr std::uint32_t four_cc_number(const FourCc& code) {
  return std::uint32_t{code[0]} << 24 | std::uint32_t{code[1]} << 16 | std::uint32_t{code[2]} << 8 | code[3];
}

// The four bytes at the front of `bytes`, which holds at least four.
inline FourCc four_cc_at(std::span<const std::uint8_t> bytes) {
  return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

// The four bytes read as UTF-8 for a message; an invalid sequence or a control character
// becomes U+FFFD.
std::string four_cc_text(const FourCc& code);

}  // namespace quib
