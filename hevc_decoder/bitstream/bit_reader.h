#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "hevc_decoder/bitstream/hevc_error.h"

namespace quib::hevc {

inline constexpr std::string_view kTruncatedBitstream = "truncated HEVC bitstream";
inline constexpr std::string_view kExpGolombOverflow = "exp-golomb overflow";

// Reads fixed-width and Exp-Golomb syntax elements from one payload, which it borrows,
// most significant bit first. Reads load whole words, as if zeros followed the payload,
// but no read ever returns such a bit: a read that would reach past the payload fails
// with "truncated HEVC bitstream" and leaves the position at its end.
class BitReader {
 public:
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
  // The 64 bits from the current position on, zeros past the payload.
  std::uint64_t peek64() const;
  std::uint8_t byte_at(std::size_t index) const { return index < payload_.size() ? payload_[index] : 0; }
  std::unexpected<HevcError> truncated();

  std::span<const std::uint8_t> payload_;
  std::uint64_t end_bits_;
  std::uint64_t position_ = 0;
};

}  // namespace quib::hevc
