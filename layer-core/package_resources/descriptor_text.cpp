/*
 * Formats the numbers that descriptors write as text: plain decimal, and CRC-32 as fixed-width
 * hex.
 */
#include "layer-core/package_resources/descriptor_text.h"

namespace quib {

std::string decimal_text(std::uint64_t value) { return std::to_string(value); }

std::string crc32_text(std::uint32_t crc) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(8, '0');
  // Fills the digits from the last one backwards, one nibble per step; for example 0x1A gives
  // "0000001a".
  for (int i = 7; i >= 0; --i, crc >>= 4) text[static_cast<std::size_t>(i)] = kDigits[crc & 0xF];
  return text;
}

}  // namespace quib
