#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/base/result.h"

namespace quib {

// A bounded reader over a bit stream, most significant bit of each byte first. Every read
// checks the bounds and fails with the reader's end-of-data text; nothing is read past the
// end and a failed read consumes nothing.
class BitReader {
 public:
  static constexpr std::string_view kDefaultEndText = "Unexpected end of data";

  explicit BitReader(std::span<const std::uint8_t> bytes, std::string_view end_text = kDefaultEndText)
      : bytes_(bytes), end_text_(end_text) {}

  std::size_t bit_position() const { return position_; }
  std::size_t bits_left() const { return bytes_.size() * 8 - position_; }
  bool byte_aligned() const { return position_ % 8 == 0; }

  // The next n bits (0 to 32) as an unsigned number, the first bit most significant.
  Result<std::uint32_t> bits(unsigned n);
  Result<bool> flag();
  // Exp-Golomb codes: ue(v) and se(v). At most 31 leading zero bits are accepted; more
  // fail with the overflow text.
  Result<std::uint32_t> unsigned_exp_golomb();
  Result<std::int32_t> signed_exp_golomb();
  Status skip(std::size_t n);
  // Skips to the next byte boundary (nothing when already on one).
  Status align_to_byte();

  static constexpr char kExpGolombOverflow[] = "Exp-Golomb code too long";

 private:
  std::unexpected<std::string> end_of_data() const { return fail(std::string(end_text_)); }

  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  std::string_view end_text_;
};

}  // namespace quib
