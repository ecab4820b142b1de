#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quib::test {

// The bytes as lowercase hex, two digits each.
std::string lowercase_hex(std::span<const std::uint8_t> bytes);

// SHA-256 as lowercase hex.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace quib::test
