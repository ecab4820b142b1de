#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/base/result.h"

namespace quib {

enum class ByteOrder { BigEndian, LittleEndian };

// A bounded reader over untrusted bytes. Every read checks the bounds and fails
// with the reader's end-of-data text; nothing is read past the end and a failed read
// consumes nothing.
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
  Result<std::uint32_t> u24_le();
  Result<std::uint32_t> u32_be();
  Result<std::uint32_t> u32_le();
  Result<std::uint64_t> u64_be();
  Result<std::uint64_t> u64_le();
  // In a byte order known only when reading (TIFF, Exif).
  Result<std::uint16_t> u16(ByteOrder order);
  Result<std::uint32_t> u32(ByteOrder order);
  Result<std::uint64_t> u64(ByteOrder order);

  // The next n bytes, without copying.
  Result<std::span<const std::uint8_t>> take(std::size_t n);
  // The bytes up to the next zero byte, which is consumed too (keywords, C strings).
  Result<std::span<const std::uint8_t>> take_until_zero();
  // Every byte left; the reader ends at the end.
  std::span<const std::uint8_t> take_rest();
  // A reader over the next n bytes, with the same end-of-data text.
  Result<ByteReader> sub_reader(std::size_t n);
  Status skip(std::size_t n);
  // Moves to an absolute position within the bytes (the end itself allowed).
  Status seek(std::size_t position);
  // A reader over the same bytes standing at an absolute position, for formats that point
  // at their parts by offset; this reader does not move.
  Result<ByteReader> at(std::uint64_t position) const;

 private:
  std::unexpected<std::string> end_of_data() const { return fail(std::string(end_text_)); }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::string_view end_text_;
};

}  // namespace quib
