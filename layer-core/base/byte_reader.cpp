#include "layer-core/base/byte_reader.h"

namespace quib {

Result<std::span<const std::uint8_t>> ByteReader::take(std::size_t n) {
  if (n > remaining()) return end_of_data();
  auto result = bytes_.subspan(position_, n);
  position_ += n;
  return result;
}

Result<ByteReader> ByteReader::sub_reader(std::size_t n) {
  auto bytes = TRY(take(n));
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

Result<std::uint8_t> ByteReader::u8() { return TRY(fixed(1))[0]; }
Result<std::uint16_t> ByteReader::u16_be() { return load_u16_be(TRY(fixed(2)).data()); }
Result<std::uint16_t> ByteReader::u16_le() { return load_u16_le(TRY(fixed(2)).data()); }
Result<std::uint32_t> ByteReader::u32_be() { return load_u32_be(TRY(fixed(4)).data()); }
Result<std::uint32_t> ByteReader::u32_le() { return load_u32_le(TRY(fixed(4)).data()); }
Result<std::uint64_t> ByteReader::u64_be() { return load_u64_be(TRY(fixed(8)).data()); }
Result<std::uint64_t> ByteReader::u64_le() { return load_u64_le(TRY(fixed(8)).data()); }

Result<std::uint32_t> ByteReader::u24_be() {
  const std::uint8_t* p = TRY(fixed(3)).data();
  return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
}

}  // namespace quib
