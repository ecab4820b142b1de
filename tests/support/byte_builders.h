#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace quib::test {

using Bytes = std::vector<std::uint8_t>;

Bytes be16(std::uint16_t value);
Bytes be32(std::uint32_t value);
Bytes le16(std::uint16_t value);
Bytes le32(std::uint32_t value);
Bytes concat(std::initializer_list<Bytes> parts);
// The characters' bytes, embedded zero bytes included.
Bytes text_bytes(std::string_view text);

}  // namespace quib::test
