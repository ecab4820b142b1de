/*
 * Helpers for the ICC tests: reading profile bytes from disk, wrapping bytes as raster content,
 * and reading or writing big-endian 32-bit words and tag-table entries inside a profile's bytes.
 * colord_profile and fixture_profile both read through read_file_bytes but treat a missing file
 * differently, and the QUIB_COLORD_PROFILE_OR_SKIP macro builds on colord_profile to skip a test
 * when the file is absent. tag_offset relies on the ICC layout of a 128-byte header followed by a
 * 4-byte tag count and 12-byte tag entries.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/raster/raster_content.h"

namespace quib::testing {

// Gives none only when the file cannot be opened; an empty file gives an empty vector.
inline std::optional<std::vector<std::uint8_t>> read_file_bytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // Reading through istreambuf_iterator takes every byte as it stands, with no whitespace skipped.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// A profile shipped by colord-data; none when the package is not installed.
inline std::optional<std::vector<std::uint8_t>> colord_profile(const std::string& name) {
  return read_file_bytes("/usr/share/color/icc/colord/" + name + ".icc");
}

// A profile made by tools/make_icc_fixtures.py.
inline std::vector<std::uint8_t> fixture_profile(const std::string& name) {
  // A missing fixture gives an empty vector rather than none, so the failure surfaces later as a
  // parse error in the test that uses it.
  auto bytes = read_file_bytes(std::filesystem::path(QUIB_FIXTURES_DIR) / "icc" / (name + ".icc"));
  return bytes.value_or(std::vector<std::uint8_t>{});
}

inline ContentRef content_of(std::vector<std::uint8_t> bytes) {
  return new_byte_content(std::move(bytes));
}

inline void store_u32_be(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  // Most significant byte first: 0x01020304 stored at offset 0 gives the bytes 01 02 03 04; at()
  // throws when offset + 3 is past the end.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

inline std::uint32_t load_be32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return std::uint32_t(bytes.at(offset)) << 24 | std::uint32_t(bytes.at(offset + 1)) << 16 |
         std::uint32_t(bytes.at(offset + 2)) << 8 | bytes.at(offset + 3);
}

// The offset of a tag's data, found through the tag table.
inline std::optional<std::uint32_t> tag_offset(const std::vector<std::uint8_t>& bytes,
                                               const std::string& signature) {
  // The tag count sits at byte 128, right after the header; entries start at 132, 12 bytes each
  // (signature, offset, size), so the second entry is at 144 and its offset at 148.
  const std::uint32_t count = load_be32(bytes, 128);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 132 + 12 * std::size_t{i};
    // Only the first entry with a matching signature is returned.
    if (std::string(bytes.begin() + entry, bytes.begin() + entry + 4) == signature)
      return load_be32(bytes, entry + 4);
  }
  return std::nullopt;
}

}  // namespace quib::testing

// The macro declares `<variable>_file` as well as `variable`, so two uses in one scope need
// different names; GTEST_SKIP returns from the test body.
#define QUIB_COLORD_PROFILE_OR_SKIP(variable, name)                          \
  auto variable##_file = ::quib::testing::colord_profile(name);              \
  if (!variable##_file) GTEST_SKIP() << "colord-data has no " << (name);     \
  std::vector<std::uint8_t> variable = std::move(*variable##_file)
