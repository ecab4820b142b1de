/*
 * Bounds-checked reads over a byte span: take is the one place that checks a length and advances,
 * and each fixed-width integer read goes through it, so a short read fails before any bytes are
 * assembled. Readers are cheap to copy, which sub_reader and at use to hand out views of the same
 * bytes.
 */
#include "layer-core/base/byte_reader.h"

#include <algorithm>

namespace quib {
namespace {

// Byte 0 is most significant in big-endian: bytes 12 34 give 0x1234, and 0x3412 little-endian.
std::uint16_t load_u16_be(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint16_t load_u16_le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[1] << 8 | p[0]); }
// Each byte is widened first so the shift by 24 stays within an unsigned 32-bit value.
std::uint32_t load_u32_be(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
std::uint32_t load_u32_le(const std::uint8_t* p) {
  return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

}  // namespace

Result<std::span<const std::uint8_t>> ByteReader::take(std::size_t n) {
  // Comparing n with remaining() rather than adding it to position_ keeps a huge n from wrapping.
  if (n > remaining()) return end_of_data();
  auto result = bytes_.subspan(position_, n);
  position_ += n;
  return result;
}

Result<std::span<const std::uint8_t>> ByteReader::take_until_zero() {
  std::span<const std::uint8_t> rest = bytes_.subspan(position_);
  // At the end, rest is empty, so no zero is found and the read fails.
  auto zero = std::ranges::find(rest, 0);
  if (zero == rest.end()) return end_of_data();
  std::size_t length = static_cast<std::size_t>(zero - rest.begin());
  // The terminator is consumed but not returned: bytes a, b, 0, c give a two-byte span and advance
  // by three.
  position_ += length + 1;
  return rest.first(length);
}

std::span<const std::uint8_t> ByteReader::take_rest() {
  std::span<const std::uint8_t> rest = bytes_.subspan(position_);
  position_ = bytes_.size();
  return rest;
}

Result<ByteReader> ByteReader::sub_reader(std::size_t n) {
  auto bytes = TRY(take(n));
  // The new reader starts at 0 over only the taken bytes, so its positions are relative to them.
  return ByteReader(bytes, end_text_);
}

Status ByteReader::skip(std::size_t n) {
  if (n > remaining()) return end_of_data();
  position_ += n;
  return {};
}

Status ByteReader::seek(std::size_t position) {
  if (position > bytes_.size()) return end_of_data();
  position_ = position;
  return {};
}

// The 64-bit position is checked before the cast, so narrowing cannot truncate it.
Result<ByteReader> ByteReader::at(std::uint64_t position) const {
  if (position > bytes_.size()) return end_of_data();
  ByteReader moved = *this;
  moved.position_ = static_cast<std::size_t>(position);
  return moved;
}

Result<std::uint8_t> ByteReader::u8() { return TRY(take(1))[0]; }
Result<std::uint16_t> ByteReader::u16_be() { return load_u16_be(TRY(take(2)).data()); }
Result<std::uint16_t> ByteReader::u16_le() { return load_u16_le(TRY(take(2)).data()); }
Result<std::uint32_t> ByteReader::u32_be() { return load_u32_be(TRY(take(4)).data()); }
Result<std::uint32_t> ByteReader::u32_le() { return load_u32_le(TRY(take(4)).data()); }

Result<std::uint32_t> ByteReader::u24_be() {
  const std::uint8_t* p = TRY(take(3)).data();
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

Result<std::uint32_t> ByteReader::u24_le() {
  const std::uint8_t* p = TRY(take(3)).data();
  return std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

Result<std::uint64_t> ByteReader::u64_be() {
  const std::uint8_t* p = TRY(take(8)).data();
  // The first four bytes form the high word; u64_le takes its high word from the last four.
  return std::uint64_t(load_u32_be(p)) << 32 | load_u32_be(p + 4);
}

Result<std::uint64_t> ByteReader::u64_le() {
  const std::uint8_t* p = TRY(take(8)).data();
  return std::uint64_t(load_u32_le(p + 4)) << 32 | load_u32_le(p);
}

// Any order other than BigEndian reads little-endian.
Result<std::uint16_t> ByteReader::u16(ByteOrder order) {
  return order == ByteOrder::BigEndian ? u16_be() : u16_le();
}

Result<std::uint32_t> ByteReader::u32(ByteOrder order) {
  return order == ByteOrder::BigEndian ? u32_be() : u32_le();
}

Result<std::uint64_t> ByteReader::u64(ByteOrder order) {
  return order == ByteOrder::BigEndian ? u64_be() : u64_le();
}

}  // namespace quib
