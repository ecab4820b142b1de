/*
 * Implements the arithmetic encoder for tests. low_ and range_ hold the coding interval, and
 * renormalise() shifts settled bits out through put_bit(). bits_outstanding_ defers bits whose
 * value depends on a later carry, and first_bit_ drops the very first output bit.
 * encode_terminate(1) flushes and resets all four state members, so one encoder can code several
 * substreams in turn.
 */
#include "tests/hevc_decoder/support/cabac_encoder.h"

#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/tables/cabac_tables.h"

namespace quib::hevc::test {

void CabacEncoder::encode_decision(std::uint8_t& state, unsigned bin) {
  unsigned p_state = state >> 1;
  unsigned val_mps = state & 1;
  // The LPS range is indexed by pStateIdx and by bits 7 and 6 of range_; for example, range 510
  // gives (510 >> 6) & 3 = 3.
  std::uint32_t lps = kRangeTabLps[p_state][(range_ >> 6) & 3];
  range_ -= lps;
  if (bin != val_mps) {
    low_ += range_;
    range_ = lps;
    // An LPS at state 0 swaps which symbol is the MPS.
    if (p_state == 0) val_mps = 1 - val_mps;
    p_state = kTransIdxLps[p_state];
  } else {
    p_state = trans_idx_mps(p_state);
  }
  state = static_cast<std::uint8_t>(p_state << 1 | val_mps);
  renormalise();
}

void CabacEncoder::encode_bypass(unsigned bin) {
  low_ <<= 1;
  if (bin) low_ += range_;
  // After the shift, a low_ of 1024 or more settles a 1 and below 512 settles a 0. Values in
  // between straddle the midpoint, so the bit is deferred.
  if (low_ >= 1024) {
    put_bit(1);
    low_ -= 1024;
  } else if (low_ < 512) {
    put_bit(0);
  } else {
    low_ -= 512;
    ++bits_outstanding_;
  }
}

void CabacEncoder::encode_bypass_bits(std::uint32_t value, unsigned count) {
  for (unsigned i = count; i-- > 0;) encode_bypass((value >> i) & 1);
}

void CabacEncoder::encode_terminate(unsigned bin) {
  // A 0 bin keeps the lower part of the interval; a 1 moves low_ past it and leaves a range of 2.
  range_ -= 2;
  if (!bin) {
    renormalise();
    return;
  }
  low_ += range_;
  range_ = 2;
  renormalise();
  // After renormalising, range 2 has been shifted up past 256. Bit 9 of low_ is put first, then
  // bit 8 together with a forced 1, so the last bit written is always 1.
  put_bit((low_ >> 9) & 1);
  out_.bits(((low_ >> 7) & 3) | 1, 2);
  out_.zero_to_byte_end();
  // Resetting makes a following substream start as a fresh encoder, dropping its first bit again.
  low_ = 0;
  range_ = 510;
  bits_outstanding_ = 0;
  first_bit_ = true;
}

void CabacEncoder::renormalise() {
  while (range_ < 256) {
    // Below 256 the top bit is settled at 0, and at 512 or above it is settled at 1. Otherwise the
    // interval straddles the midpoint, and the bit waits as outstanding.
    if (low_ < 256) {
      put_bit(0);
    } else if (low_ >= 512) {
      low_ -= 512;
      put_bit(1);
    } else {
      low_ -= 256;
      ++bits_outstanding_;
    }
    range_ <<= 1;
    low_ <<= 1;
  }
}

void CabacEncoder::put_bit(unsigned bit) {
  if (first_bit_) {
    first_bit_ = false;
  } else {
    out_.bits(bit, 1);
  }
  // Each deferred bit is the complement of the bit that resolved it.
  for (; bits_outstanding_ > 0; --bits_outstanding_) out_.bits(1 - bit, 1);
}

}  // namespace quib::hevc::test
