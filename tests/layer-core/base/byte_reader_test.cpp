/*
 * Tests ByteReader: unsigned reads of 8 to 64 bits in either byte order, named or chosen by a
 * ByteOrder argument, together with sub-readers, offset readers, zero-terminated fields and the
 * rest of the input. Every read past the end returns the reader's end text, kDefaultEndText unless
 * the constructor was given another, and consumes nothing.
 */
#include "layer-core/base/byte_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::byte_reader_test {
namespace {

TEST(ByteReader, ReadsBothByteOrders) {
  std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ByteReader reader(bytes);
  // Bytes 1,2 read big-endian; 3,4 little-endian; 5 to 8 big-endian; 9 to 16 little-endian; then
  // 17, leaving byte 18.
  EXPECT_EQ(reader.u16_be().value(), 0x0102);
  EXPECT_EQ(reader.u16_le().value(), 0x0403);
  EXPECT_EQ(reader.u32_be().value(), 0x05060708u);
  EXPECT_EQ(reader.u64_le().value(), 0x100F0E0D0C0B0A09u);
  EXPECT_EQ(reader.u8().value(), 17);
  EXPECT_EQ(reader.remaining(), 1u);
  ByteReader again(bytes);
  // After 3 + 3 + 8 bytes only four remain, so the 8-byte read fails with the default text.
  EXPECT_EQ(again.u24_le().value(), 0x030201u);
  EXPECT_EQ(again.u24_be().value(), 0x040506u);
  EXPECT_EQ(again.u64(ByteOrder::BigEndian).value(), 0x0708090A0B0C0D0Eu);
  EXPECT_EQ(again.u64(ByteOrder::LittleEndian).error(), ByteReader::kDefaultEndText);
}

TEST(ByteReader, RefusesEveryReadPastTheEndWithItsText) {
  std::vector<std::uint8_t> bytes{1, 2, 3};
  ByteReader reader(bytes, "Truncated box");
  EXPECT_EQ(reader.u32_be().error(), "Truncated box");
  EXPECT_EQ(reader.position(), 0u) << "a failed read consumes nothing";
  EXPECT_EQ(reader.skip(4).error(), "Truncated box");
  // The sub-reader is bounded to the first two bytes and the parent moves past them, so the
  // parent's next byte is 3.
  auto sub = reader.sub_reader(2).value();
  EXPECT_EQ(sub.u16_be().value(), 0x0102);
  EXPECT_EQ(sub.u8().error(), "Truncated box");
  EXPECT_EQ(reader.take(1).value()[0], 3);
  EXPECT_TRUE(reader.at_end());
  // Seeking to exactly the size is allowed; one byte beyond it is refused.
  EXPECT_FALSE(reader.seek(4).has_value());
  EXPECT_TRUE(reader.seek(3).has_value());
}

TEST(ByteReader, ReadsInAByteOrderChosenWhenReading) {
  std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.u16(ByteOrder::LittleEndian).value(), 0x0201);
  EXPECT_EQ(reader.u32(ByteOrder::BigEndian).value(), 0x03040506u);
  EXPECT_EQ(reader.u16(ByteOrder::BigEndian).error(), ByteReader::kDefaultEndText);
}

TEST(ByteReader, StandsAtAnOffsetWithoutMovingItself) {
  std::vector<std::uint8_t> bytes{9, 8, 7, 6};
  ByteReader reader(bytes, "Offset outside");
  // The new reader starts at the offset while the parent stays put; an offset equal to the size
  // gives an empty reader, and any larger one, even a 64-bit one such as 2^40, gives the end text.
  ByteReader at = reader.at(2).value();
  EXPECT_EQ(at.u16_be().value(), 0x0706);
  EXPECT_EQ(reader.position(), 0u);
  EXPECT_TRUE(reader.at(4).value().at_end());
  EXPECT_EQ(reader.at(5).error(), "Offset outside");
  EXPECT_EQ(reader.at(std::uint64_t{1} << 40).error(), "Offset outside");
}

TEST(ByteReader, TakesZeroTerminatedFieldsAndTheRest) {
  std::vector<std::uint8_t> bytes{'k', 'e', 'y', 0, 0, 'x', 'y'};
  ByteReader reader(bytes);
  // The zero is consumed but not returned, so the next call meets the second zero at once and
  // returns an empty field.
  EXPECT_EQ(reader.take_until_zero().value().size(), 3u);
  EXPECT_TRUE(reader.take_until_zero().value().empty());
  std::size_t before = reader.position();
  EXPECT_FALSE(reader.take_until_zero().has_value()) << "no zero byte is left";
  EXPECT_EQ(reader.position(), before);
  EXPECT_EQ(reader.take_rest().size(), 2u);
  EXPECT_TRUE(reader.at_end());
  EXPECT_TRUE(reader.take_rest().empty());
}

}  // namespace
}  // namespace quib::byte_reader_test
