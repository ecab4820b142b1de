/*
 * Tests ImageStream, a window over a BufferedReader that begins wherever the reader stands when it
 * is opened and runs to the file's end. Each test builds its file with reader_at, so a byte's
 * value tells its file offset, and checks positions, reads, seeks and the codec-budget check
 * against that pattern. Positions are counted from the window's start, so position 0 is the
 * reader's starting offset, not the file's first byte.
 */
#include "layer-photo/photo/image_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/support/memory_file.h"

namespace quib::image_stream_test {
namespace {

// A file of `size` bytes whose byte i is i mod 251, read from `start` on.
BufferedReader reader_at(std::size_t size, std::uint64_t start) {
  // Values i mod 251 repeat only every 251 bytes, so a byte read back, together with the start,
  // shows where it came from; for example, file offset 350 holds 99.
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
  BufferedReader reader(std::make_unique<MemoryFile>(std::move(bytes)));
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // failed seek still fails the test.
  EXPECT_TRUE(reader.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  return reader;
}

// ImageStream::open is given only a codec budget here; the other limits are zero.
ImportLimits codec_budget(std::uint64_t budget) {
  return {.decoded_budget = 0, .codec_budget = budget, .max_dimension = 0};
}

TEST(ImageStream, WindowStartsWhereTheInputStands) {
  // A 1000-byte file read from 100 gives a 900-byte window whose position 0 is file byte 100,
  // which holds 100 mod 251 = 100.
  auto stream = ImageStream::open(reader_at(1000, 100), codec_budget(900)).value();
  EXPECT_EQ(stream.start(), 100u);
  EXPECT_EQ(stream.len(), 900u);
  std::uint8_t byte;
  ASSERT_EQ(stream.read({&byte, 1}).value(), 1u);
  EXPECT_EQ(byte, 100);
  ASSERT_EQ(stream.seek_from_start(0).value(), 0u);
  ASSERT_EQ(stream.read({&byte, 1}).value(), 1u);
  EXPECT_EQ(byte, 100) << "a seek to 0 lands on the photo's first byte";
}

TEST(ImageStream, RefusesAWindowLongerThanTheCodecBudget) {
  // The window is 900 bytes, so a budget of exactly 900 passes and 899 is refused: the bound is
  // inclusive.
  EXPECT_TRUE(ImageStream::open(reader_at(1000, 100), codec_budget(900)));
  auto refused = ImageStream::open(reader_at(1000, 100), codec_budget(899));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "The encoded image exceeds the codec budget");
}

TEST(ImageStream, ReadsStopAtTheWindowsEnd) {
  auto stream = ImageStream::open(reader_at(100, 0), codec_budget(100)).value();
  // From 96 in a 100-byte window only 4 bytes remain, so a 10-byte read returns 4 and the next
  // returns 0, with the position held at the end.
  ASSERT_TRUE(stream.seek_from_start(96));
  std::vector<std::uint8_t> dest(10);
  EXPECT_EQ(stream.read(dest).value(), 4u);
  EXPECT_EQ(dest[0], 96);
  EXPECT_EQ(stream.read(dest).value(), 0u);
  EXPECT_EQ(stream.pos(), 100u);
}

TEST(ImageStream, LargeReadsBypassTheBuffer) {
  // The first read is filled in full; the second asks for 20000 but only 10000 of the 30000-byte
  // window remain.
  auto stream = ImageStream::open(reader_at(30000, 0), codec_budget(30000)).value();
  std::vector<std::uint8_t> large(20000);
  ASSERT_EQ(stream.read(large).value(), 20000u);
  EXPECT_EQ(large[19999], 19999 % 251);
  std::vector<std::uint8_t> tail(20000);
  EXPECT_EQ(stream.read(tail).value(), 10000u) << "the read is cut to the window";
  EXPECT_EQ(tail[0], 20000 % 251);
}

// Seeks forward within the buffered bytes, beyond them and back land where seeks of the file
// would.
TEST(ImageStream, SeeksLandOnTheSameBytesInsideAndOutsideTheBuffer) {
  // Each target is checked three ways: seek_from_start returns it, resync reports it, and the byte
  // read there is (100 + target) mod 251 because the window starts at file offset 100.
  auto stream = ImageStream::open(reader_at(20000, 100), codec_budget(19900)).value();
  std::uint8_t byte;
  ASSERT_EQ(stream.read({&byte, 1}).value(), 1u);
  struct Seek {
    std::uint64_t target;
    const char* where;
  };
  // Order matters: each seek starts from the position left by the previous case's one-byte read,
  // and the last one goes backward.
  for (const Seek& seek : {Seek{1, "at the buffer's next byte"}, Seek{8000, "inside the buffer"},
                           Seek{8001, "at the buffer's next byte again"}, Seek{9000, "past the buffer"},
                           Seek{5, "back"}}) {
    SCOPED_TRACE(seek.where);
    ASSERT_EQ(stream.seek_from_start(seek.target).value(), seek.target);
    EXPECT_EQ(stream.resync().value(), seek.target);
    ASSERT_EQ(stream.read({&byte, 1}).value(), 1u);
    EXPECT_EQ(byte, (100 + seek.target) % 251);
  }
}

TEST(ImageStream, SeeksOutsideTheWindowFailAndChangeNothing) {
  auto stream = ImageStream::open(reader_at(1000, 100), codec_budget(900)).value();
  // seek_from_end(0) lands on the window's length, 900; one byte further is refused and the
  // position stays at 900.
  EXPECT_EQ(stream.seek_from_end(0).value(), 900u);
  auto beyond_end = stream.seek_from_end(1);
  ASSERT_FALSE(beyond_end);
  EXPECT_EQ(beyond_end.error(), "Image offset is outside the file");
  EXPECT_EQ(stream.pos(), 900u);
  ASSERT_TRUE(stream.seek_from_start(0));
  EXPECT_EQ(stream.seek_relative(-1).error(), "Image offset is outside the file");
  EXPECT_EQ(stream.pos(), 0u);
  EXPECT_EQ(stream.seek_from_start(901).error(), "Image offset is outside the file");
  // The most negative offset must be refused rather than produce a position inside the window.
  EXPECT_EQ(stream.seek_from_current(std::numeric_limits<std::int64_t>::min()).error(),
            "Image offset is outside the file");
  // After all the refused seeks, position 50 still reads file byte 150.
  ASSERT_TRUE(stream.seek_from_start(50));
  EXPECT_EQ(stream.resync().value(), 50u);
  std::uint8_t byte;
  ASSERT_EQ(stream.read({&byte, 1}).value(), 1u);
  EXPECT_EQ(byte, 150);
}

}  // namespace
}  // namespace quib::image_stream_test
