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

// The tag table follows the 128-byte header: a 4-byte count, then 12 bytes a tag.
inline constexpr std::size_t kIccTagTableOffset = 128;
inline constexpr std::size_t kIccTagEntrySize = 12;

// One entry of the tag table: the tag's signature and where its data lie.
struct IccTagEntry {
  std::uint64_t signature = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The count the tag table declares.
inline std::optional<std::uint64_t> icc_tag_count(IccBytes profile) { return icc_field(profile, kIccTagTableOffset, 4); }

// Entry `index` of the tag table, when the bytes hold it.
inline std::optional<IccTagEntry> icc_tag_entry(IccBytes profile, std::uint64_t index) {
  const std::uint64_t entry = kIccTagTableOffset + 4 + kIccTagEntrySize * index;
  const auto signature = icc_field(profile, entry, 4), offset = icc_field(profile, entry + 4, 4);
  const auto size = icc_field(profile, entry + 8, 4);
  if (!signature || !offset || !size) return std::nullopt;
  return IccTagEntry{*signature, *offset, *size};
}

// points^inputs, saturated: the entries of a grid of one size for every input.
std::uint64_t uniform_grid_entries(std::uint64_t points, std::uint64_t inputs);

// The entries of a grid of the given size for each input, saturated.
std::uint64_t grid_entries(IccBytes points);

}  // namespace quib
