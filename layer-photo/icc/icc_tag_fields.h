#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quib {

// Numbers read out of profile bytes by the checks in front of the colour engine. A read
// that does not lie inside the bytes gives nothing.
using IccBytes = std::span<const std::uint8_t>;

// A four-character signature as the big-endian number profiles store it.
constexpr std::uint32_t icc_signature(const char (&text)[5]) {
  return std::uint32_t(std::uint8_t(text[0])) << 24 | std::uint32_t(std::uint8_t(text[1])) << 16 |
         std::uint32_t(std::uint8_t(text[2])) << 8 | std::uint8_t(text[3]);
}

// The `count` bytes at the offset; no bytes are always there.
std::optional<IccBytes> icc_bytes_at(IccBytes bytes, std::uint64_t offset, std::size_t count);

// The big-endian number of `width` bytes (1, 2 or 4) at the offset.
std::optional<std::uint64_t> icc_field(IccBytes bytes, std::uint64_t offset, std::size_t width);

// points^inputs, saturated: the entries of a grid of one size for every input.
std::uint64_t uniform_grid_entries(std::uint64_t points, std::uint64_t inputs);

// The entries of a grid of the given size for each input, saturated.
std::uint64_t grid_entries(IccBytes points);

}  // namespace quib
