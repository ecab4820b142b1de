/*
 * Tests BitReader: fields read most significant bit first across byte boundaries, unsigned and
 * signed exp-Golomb codes, and failed reads that return the reader's error text and leave the
 * position where it was.
 */
#include "layer-core/base/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib {
namespace {

TEST(BitReader, ReadsFieldsAcrossBytesFirstBitMostSignificant) {
  // Flag takes the first 1, bits(3) takes 010, and bits(6) takes 1100 from byte 0 plus 00 from
  // byte 1, giving 110000 at bit 10; aligning moves to 16, and 32 bits then reach the end.
  std::vector<std::uint8_t> bytes{0b1010'1100, 0b0011'1111, 0xFF, 0xFF, 0xFF, 0xFF};
  BitReader reader(bytes);
  // A zero-width read returns 0 and does not move.
  EXPECT_EQ(reader.bits(0).value(), 0u);
  EXPECT_EQ(reader.flag().value(), true);
  EXPECT_EQ(reader.bits(3).value(), 0b010u);
  EXPECT_EQ(reader.bits(6).value(), 0b1100'00u);
  EXPECT_FALSE(reader.byte_aligned());
  EXPECT_TRUE(reader.align_to_byte().has_value());
  EXPECT_EQ(reader.bit_position(), 16u);
  EXPECT_EQ(reader.bits(32).value(), 0xFFFFFFFFu);
  EXPECT_EQ(reader.bits_left(), 0u);
}

TEST(BitReader, ReadsExpGolombCodes) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint32_t unsigned_value;
    std::int32_t signed_value;
  };
  // 1 -> 0, 010 -> 1, 011 -> 2, 00100 -> 3; signed: 0, 1, -1, 2.
  for (const Case& c : std::vector<Case>{{{0b1000'0000}, 0, 0},
                                         {{0b0100'0000}, 1, 1},
                                         {{0b0110'0000}, 2, -1},
                                         {{0b0010'0000}, 3, 2},
                                         {{0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE}, 0xFFFFFFFEu, -0x7FFFFFFF}}) {
    // The last case has 31 zeros, a one and a 31-bit suffix of all ones, giving (2^31 − 1) + (2^31
    // − 1) = 0xFFFFFFFE; that value is even, so it maps to −0x7FFFFFFF as a signed code.
    SCOPED_TRACE(c.unsigned_value);
    EXPECT_EQ(BitReader(c.bytes).unsigned_exp_golomb().value(), c.unsigned_value);
    EXPECT_EQ(BitReader(c.bytes).signed_exp_golomb().value(), c.signed_value);
  }
}

TEST(BitReader, RefusesReadsPastTheEndAndOverlongCodesWithoutMoving) {
  std::vector<std::uint8_t> zeros(5, 0x00);
  // Forty zero bits hold no terminating one; the reader reports the overflow text rather than the
  // truncation text it was given.
  BitReader overlong(zeros, "Truncated OBU");
  EXPECT_EQ(overlong.unsigned_exp_golomb().error(), BitReader::kExpGolombOverflow);
  EXPECT_EQ(overlong.bit_position(), 0u);

  std::vector<std::uint8_t> cut{0b0000'0001};  // seven zeros, a one, and no suffix
  BitReader reader(cut, "Truncated OBU");
  // Seven leading zeros need seven suffix bits, but none are left.
  EXPECT_EQ(reader.unsigned_exp_golomb().error(), "Truncated OBU");
  EXPECT_EQ(reader.bit_position(), 0u);
  EXPECT_EQ(reader.bits(9).error(), "Truncated OBU");
  EXPECT_EQ(reader.skip(9).error(), "Truncated OBU");
  // The failed reads moved nothing, so all eight bits are still there and read as 1.
  EXPECT_EQ(reader.bits(8).value(), 1u);
}

}  // namespace
}  // namespace quib
