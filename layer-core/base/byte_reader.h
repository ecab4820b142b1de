#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/base/result.h"

namespace quib {

// A bounded reader over untrusted bytes. Every read checks the bounds and fails
// with the reader's end-of-data text; nothing is read past the end.
class ByteReader {
 public:
  static constexpr std::string_view kDefaultEndText = "Unexpected end of data";

  explicit ByteReader(std::span<const std::uint8_t> bytes,
                      std::string_view end_text = kDefaultEndText)
      : bytes_(bytes), end_text_(end_text) {}

  std::size_t position() const { return position_; }
  std::size_t size() const { return bytes_.size(); }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool at_end() const { return position_ == bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::string_view end_text() const { return end_text_; }

  Result<std::uint8_t> u8();
  Result<std::uint16_t> u16_be();
  Result<std::uint16_t> u16_le();
  Result<std::uint32_t> u24_be();
  Result<std::uint32_t> u32_be();
  Result<std::uint32_t> u32_le();
  Result<std::uint64_t> u64_be();
  Result<std::uint64_t> u64_le();

  // The next n bytes, without copying.
  Result<std::span<const std::uint8_t>> take(std::size_t n);
  // A reader over the next n bytes, with the same end-of-data text.
  Result<ByteReader> sub_reader(std::size_t n);
  Status skip(std::size_t n);
  // Moves to an absolute position within the bytes (the end itself allowed).
  Status seek(std::size_t position);

 private:
  Result<std::span<const std::uint8_t>> fixed(std::size_t n) { return take(n); }
  std::unexpected<std::string> end_of_data() const { return fail(std::string(end_text_)); }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::string_view end_text_;
};

// Unchecked loads for callers that already hold a bounds-checked span.
inline std::uint16_t load_u16_be(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint16_t load_u16_le(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
inline std::uint32_t load_u32_be(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
inline std::uint32_t load_u32_le(const std::uint8_t* p) {
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}
inline std::uint64_t load_u64_be(const std::uint8_t* p) {
  return std::uint64_t(load_u32_be(p)) << 32 | load_u32_be(p + 4);
}
inline std::uint64_t load_u64_le(const std::uint8_t* p) {
  return std::uint64_t(load_u32_le(p + 4)) << 32 | load_u32_le(p);
}

}  // namespace quib
