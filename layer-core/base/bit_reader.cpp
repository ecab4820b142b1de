/*
 * Reads bit fields most significant bit first, with Exp-Golomb codes built on single-bit reads;
 * position_ counts bits and moves only when a read succeeds.
 */
#include "layer-core/base/bit_reader.h"

#include "layer-core/base/invariant.h"

namespace quib {

Result<std::uint32_t> BitReader::bits(unsigned n) {
  require_invariant(n <= 32, "a bit field of at most 32 bits");
  if (n > bits_left()) return end_of_data();
  std::uint64_t value = 0;
  // Bit p lives in byte p/8 at shift 7 - p%8, so bit 0 is the top bit of byte 0.
  for (unsigned i = 0; i < n; ++i, ++position_)
    value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
  return static_cast<std::uint32_t>(value);
}

Result<bool> BitReader::flag() { return TRY(bits(1)) == 1; }

Result<std::uint32_t> BitReader::unsigned_exp_golomb() {
  // Read on a copy, so that a failed read leaves this reader where it was.
  BitReader code = *this;
  unsigned leading_zeros = 0;
  while (!TRY(code.flag()))
    if (++leading_zeros == 32) return fail(kExpGolombOverflow);
  std::uint32_t suffix = TRY(code.bits(leading_zeros));
  *this = code;
  // Bits 00101 give two leading zeros and suffix 01 = 1, so 4 - 1 + 1 = 4.
  return static_cast<std::uint32_t>((std::uint64_t{1} << leading_zeros) - 1 + suffix);
}

Result<std::int32_t> BitReader::signed_exp_golomb() {
  std::uint32_t code = TRY(unsigned_exp_golomb());
  // Odd codes map to positive values: codes 1, 2, 3, 4 give 1, -1, 2, -2; code 4 has magnitude
  // (4+1)/2 = 2.
  std::int64_t magnitude = (std::int64_t{code} + 1) / 2;
  return static_cast<std::int32_t>(code % 2 == 1 ? magnitude : -magnitude);
}

Status BitReader::skip(std::size_t n) {
  if (n > bits_left()) return end_of_data();
  position_ += n;
  return {};
}

// At bit 13 this skips (8-5)%8 = 3 bits; at bit 16 the outer %8 turns 8 into 0.
Status BitReader::align_to_byte() { return skip((8 - position_ % 8) % 8); }

}  // namespace quib
