#pragma once

#include <cstdint>
#include <vector>

#include "tests/hevc_decoder/support/bit_writer.h"

namespace quib::hevc::test {

// The arithmetic encoder that H.265 describes informatively (EncodeDecision,
// RenormE, PutBit, EncodeBypass, EncodeTerminate, EncodeFlush), writing into a
// BitWriter. Context states use the decoder's byte layout (pStateIdx << 1) | valMps.
class CabacEncoder {
 public:
  explicit CabacEncoder(BitWriter& out) : out_(out) {}

  void encode_decision(std::uint8_t& state, unsigned bin);
  void encode_bypass(unsigned bin);
  // `count` bypass bins of `value`, most significant first.
  void encode_bypass_bits(std::uint32_t value, unsigned count);
  // A terminate bin; a 1 flushes the encoder, whose last written bit is a 1, and pads
  // the output with zeros to a byte boundary (the end of a slice segment or substream,
  // or the start of PCM samples).
  void encode_terminate(unsigned bin);

 private:
  void renormalise();
  void put_bit(unsigned bit);

  BitWriter& out_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 510;
  std::uint32_t bits_outstanding_ = 0;
  bool first_bit_ = true;
};

}  // namespace quib::hevc::test
