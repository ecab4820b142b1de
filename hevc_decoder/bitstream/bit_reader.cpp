/*
 * Builds BitReader's reads on peek64, which gives the next 64 bits from the current bit position.
 * Each read checks bits_left before it moves the position, and each truncation moves the position
 * to the end.
 */
#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

BitReader::BitReader(std::span<const std::uint8_t> payload)
    : payload_(payload), end_bits_(std::uint64_t(payload.size()) * 8) {}

std::uint64_t BitReader::peek64() const {
  const std::size_t first = byte_position();
  std::uint64_t word = 0;
  std::uint8_t next = 0;
  // With nine bytes at hand they are read directly; otherwise byte_at gives zeros past the end.
  // The ninth byte fills the low bits left free when up to 7 used bits are shifted out.
  if (first + 9 <= payload_.size()) {
    const std::uint8_t* p = payload_.data() + first;
    for (int i = 0; i < 8; ++i) word = word << 8 | p[i];
    next = p[8];
  } else {
    for (std::size_t i = 0; i < 8; ++i) word = word << 8 | byte_at(first + i);
    next = byte_at(first + 8);
  }
  unsigned shift = bit_position();
  if (shift != 0) word = word << shift | next >> (8 - shift);
  return word;
}

std::unexpected<HevcError> BitReader::truncated() {
  position_ = end_bits_;
  return hevc_fail(kTruncatedBitstream);
}

HevcResult<std::uint32_t> BitReader::read_bits(unsigned n) {
  if (n == 0) return 0u;
  if (n > bits_left()) return truncated();
  auto value = static_cast<std::uint32_t>(peek64() >> (64 - n));
  position_ += n;
  return value;
}

HevcResult<bool> BitReader::read_flag() { return HEVC_TRY(read_bits(1)) != 0; }

HevcResult<std::uint32_t> BitReader::read_ue() {
  std::uint64_t window = peek64();
  // The tail is all zeros, so a one bit in the window lies inside the payload.
  unsigned leading_zeros = window == 0 ? 64 : static_cast<unsigned>(__builtin_clzll(window));
  // A prefix of 32 or more zeros cannot give a 32-bit value, so 32 bits are used up, when present,
  // before the overflow is reported.
  if (leading_zeros >= 32) {
    if (bits_left() < 32) return truncated();
    position_ += 32;
    return hevc_fail(kExpGolombOverflow);
  }
  // E.g. the bits 00101 give 2 leading zeros: 3 prefix bits are skipped, then the suffix 01 = 1 is
  // read, and the value is 1 + 3 = 4.
  if (2 * leading_zeros + 1 > bits_left()) return truncated();
  position_ += leading_zeros + 1;
  std::uint32_t suffix = HEVC_TRY(read_bits(leading_zeros));
  return suffix + ((std::uint32_t(1) << leading_zeros) - 1);
}

HevcResult<std::int32_t> BitReader::read_se() {
  std::uint32_t code = HEVC_TRY(read_ue());
  if (code & 1) return static_cast<std::int32_t>(code / 2 + 1);
  return -static_cast<std::int32_t>(code / 2);
}

HevcStatus BitReader::skip_bits(std::uint64_t n) {
  if (n > bits_left()) return truncated();
  position_ += n;
  return {};
}

}  // namespace quib::hevc
