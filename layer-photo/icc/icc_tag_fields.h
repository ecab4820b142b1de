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

// The `count` bytes at the offset; no bytes are always there. Inline: the checks call these
// for every entry of tag tables of up to a million entries.
inline std::optional<IccBytes> icc_bytes_at(IccBytes bytes, std::uint64_t offset, std::size_t count) {
  if (count == 0) return IccBytes{};
  if (offset > bytes.size() || bytes.size() - offset < count) return std::nullopt;
  return bytes.subspan(offset, count);
}

// The big-endian number of `width` bytes (1, 2 or 4) at the offset.
inline std::optional<std::uint64_t> icc_field(IccBytes bytes, std::uint64_t offset, std::size_t width) {
  const std::optional<IccBytes> field = icc_bytes_at(bytes, offset, width);
  if (!field) return std::nullopt;
  std::uint64_t value = 0;
  for (std::uint8_t byte : *field) value = value << 8 | byte;
  return value;
}

// points^inputs, saturated: the entries of a grid of one size for every input.
std::uint64_t uniform_grid_entries(std::uint64_t points, std::uint64_t inputs);

// The entries of a grid of the given size for each input, saturated.
std::uint64_t grid_entries(IccBytes points);

}  // namespace quib
