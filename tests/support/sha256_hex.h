#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quib::test {

// SHA-256 as lowercase hex.
std::string sha256_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace quib::test
