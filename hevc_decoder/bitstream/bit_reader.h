#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"

namespace quib::hevc {

inline constexpr std::string_view kTruncatedBitstream = "truncated HEVC bitstream";
inline constexpr std::string_view kExpGolombOverflow = "exp-golomb overflow";

// Reads fixed-width and Exp-Golomb syntax elements from a copy of one payload, most
// significant bit first. The copy ends in a zero tail so that reads can load whole
// words, but no read ever returns a bit of the tail: a read that would reach past the
// payload fails with "truncated HEVC bitstream" and leaves the position at its end.
class BitReader {
 public:
  static constexpr std::size_t kZeroTailBytes = 128;

  explicit BitReader(std::span<const std::uint8_t> payload);

  // The next n bits (n at most 32); n = 0 gives 0 and reads nothing.
  HevcResult<std::uint32_t> read_bits(unsigned n);
  HevcResult<bool> read_flag();
  // ue(v): at most 31 leading zero bits.
  HevcResult<std::uint32_t> read_ue();
  // se(v): 0, 1, -1, 2, -2, ... for codes 0, 1, 2, 3, 4, ...
  HevcResult<std::int32_t> read_se();
  HevcStatus skip_bits(std::uint64_t n);

  std::size_t byte_position() const { return static_cast<std::size_t>(position_ >> 3); }
  unsigned bit_position() const { return static_cast<unsigned>(position_ & 7); }
  bool byte_aligned() const { return (position_ & 7) == 0; }
  std::uint64_t bits_left() const { return end_bits_ - position_; }
  std::size_t payload_size() const { return static_cast<std::size_t>(end_bits_ >> 3); }

 private:
  // The 64 bits from the current position on, tail zeros included.
  std::uint64_t peek64() const;
  std::unexpected<HevcError> truncated();

  std::vector<std::uint8_t> buffer_;
  std::uint64_t end_bits_;
  std::uint64_t position_ = 0;
};

}  // namespace quib::hevc
