/*
 * Shared test helpers: CRC-32 through zlib, shared byte wrappers, a seeded pseudo-random byte
 * pattern, and a sink that appends everything it is given to a caller-owned vector.
 */
#pragma once

#include <zlib.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "layer-core/base/shared_bytes.h"
#include "layer-core/io/buffered_writer.h"

namespace quib::test {

inline std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
  // A start value of 0 gives the plain CRC-32 of the whole vector, the value ZIP members record.
  return static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size()));
}

inline SharedBytes shared_bytes(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

inline SharedBytes shared_text(std::string_view text) {
  return shared_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Bytes that do not repeat within a few kilobytes.
inline std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) {
    // A 32-bit linear congruential step that wraps modulo 2^32. Only the top 8 bits are kept,
    // because the low bits of such a generator cycle quickly.
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// Collects everything written into a byte vector the test keeps.
class CollectingSink final : public OutputFile {
 public:
  // Holds a reference, so the vector must outlive the sink and every writer that owns it.
  explicit CollectingSink(std::vector<std::uint8_t>& out) : out_(out) {}
  Result<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
    // Always reports the whole span as accepted, so a BufferedWriter over it never sees a short
    // write.
    return bytes.size();
  }

 private:
  std::vector<std::uint8_t>& out_;
};

}  // namespace quib::test
