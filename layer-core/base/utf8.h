#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quib {

// Length of the well-formed UTF-8 sequence at the start of `bytes` (no overlong forms,
// no surrogates, nothing past U+10FFFF), or 0 when it is not one.
std::size_t utf8_sequence_length(std::span<const std::uint8_t> bytes);

bool is_valid_utf8(std::span<const std::uint8_t> bytes);

}  // namespace quib
