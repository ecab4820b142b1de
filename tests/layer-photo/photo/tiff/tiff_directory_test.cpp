#include "layer-photo/photo/tiff/tiff_directory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/support/memory_file.h"

namespace quib::tiff_directory_test {
namespace {

using test::entry;
using test::kAscii;
using test::kLittle;
using test::kLong;
using test::kShort;
using test::TestEntry;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kOrientation = 274;

Result<TiffDirectory> read_directory(const Bytes& file) {
  BufferedReader input(std::make_unique<MemoryFile>(file));
  return read_tiff_directory(input, 0);
}

TestEntry width(std::uint32_t value) { return entry(kImageWidth, kLong, 1, kLittle.u32s({value})); }
TestEntry orientation(std::uint16_t value) { return entry(kOrientation, kShort, 1, kLittle.u16s({value})); }

// `count` entries of tags no importer reads, as many of them different as there are such tags.
std::vector<TestEntry> unknown_entries(std::size_t count) {
  std::vector<TestEntry> entries;
  for (std::size_t i = 0; i < count; ++i)
    entries.push_back(entry(static_cast<std::uint16_t>(40000 + i % 25536), kShort, 1, kLittle.u16s({1})));
  return entries;
}

std::vector<TestEntry> joined(std::vector<std::vector<TestEntry>> parts) {
  std::vector<TestEntry> entries;
  for (auto& part : parts) entries.insert(entries.end(), part.begin(), part.end());
  return entries;
}

struct FirstTagCase {
  std::string name;
  std::vector<TestEntry> entries;
  std::uint32_t width;
  std::uint16_t orientation;
};

// Of two entries with one tag the first counts, even when its value is of no use, and however
// many entries lie between them; a tag first seen in the last entry of the largest directory
// counts too.
TEST(TiffDirectory, TakesTheFirstOfEqualTags) {
  const FirstTagCase cases[] = {
      {"later_width_passed_over", {width(5), orientation(3), width(7), orientation(6)}, 5, 3},
      {"unusable_first_width_wins", {entry(kImageWidth, kAscii, 2, {'7', 0}), width(7)}, 0, 1},
      {"first_and_last_of_65535", joined({{width(9)}, unknown_entries(65532), {width(4), orientation(8)}}), 9, 8},
  };
  for (const FirstTagCase& row : cases) {
    SCOPED_TRACE(row.name);
    Result<TiffDirectory> directory = read_directory(test::tiff_block(kLittle, {row.entries}));
    ASSERT_TRUE(directory) << directory.error();
    EXPECT_EQ(directory->width, row.width);
    EXPECT_EQ(directory->orientation, row.orientation);
  }
}

Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value) {
  bytes[at] = value;
  return bytes;
}

Bytes cut(const Bytes& bytes, std::size_t length) { return {bytes.begin(), bytes.begin() + length}; }

// A BigTIFF header whose first directory declares `count` entries and holds none.
Bytes bigtiff_declaring(std::uint64_t count) {
  Bytes file{'I', 'I', 0x2B, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
  for (int shift = 0; shift < 64; shift += 8) file.push_back(static_cast<std::uint8_t>(count >> shift));
  return file;
}

struct RefusalCase {
  std::string name;
  Bytes file;
  std::string refusal;
};

TEST(TiffDirectory, RefusesWhatCannotBeReadWithItsText) {
  const Bytes two_entries = test::tiff_block(kLittle, {{width(3), orientation(2)}});
  const RefusalCase cases[] = {
      {"no_tiff_header", with_byte(two_entries, 2, 0x2C), kInvalidTiffDirectory},
      {"directory_past_the_end", with_byte(two_entries, 4, 0xF0), "failed to fill whole buffer"},
      {"entries_cut_short", cut(two_entries, 8 + 2 + 12 + 6), "failed to fill whole buffer"},
      {"bigtiff_of_65536_entries", bigtiff_declaring(65536), kInvalidTiffDirectory},
  };
  for (const RefusalCase& row : cases) {
    SCOPED_TRACE(row.name);
    Result<TiffDirectory> directory = read_directory(row.file);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error(), row.refusal);
  }
}

// The next-directory offset after the entries may be missing: there is then no other page.
TEST(TiffDirectory, ReadsEntriesWithoutTheNextDirectoryOffset) {
  const Bytes file = test::tiff_block(kLittle, {{width(3), orientation(2)}});
  Result<TiffDirectory> directory = read_directory(cut(file, file.size() - 4));
  ASSERT_TRUE(directory) << directory.error();
  EXPECT_EQ(directory->width, 3u);
  EXPECT_FALSE(directory->more_directories);
}

}  // namespace
}  // namespace quib::tiff_directory_test
