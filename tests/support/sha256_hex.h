#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quib::test {

// SHA-256 as lowercase hex.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes);

// The bytes as lowercase hex, two digits each.
std::string hex_text(std::span<const std::uint8_t> bytes);

}  // namespace quib::test
