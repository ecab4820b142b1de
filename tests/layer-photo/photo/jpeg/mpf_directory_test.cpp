/*
 * Checks that parse_mpf_directory reads the entries of an index built by mpf_index, in both byte
 * orders. It also checks that the parser refuses the big-endian index whenever one field is
 * edited, and that it accepts 64 images and extra attribute bits. Each edit overwrites bytes at
 * fixed positions through put_be16 and put_be32, so the edits hold only for the layout mpf_index
 * writes by default.
 */
#include "layer-photo/photo/jpeg/mpf_directory.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

namespace quib::mpf_directory_test {
namespace {

using test::be16;
using test::be32;
using test::Bytes;
using test::mpf_index;

// The first test expects the same three values back, in the same order, as MpEntry values.
const std::vector<test::MpfTestEntry> kTwoImages = {{0x030000, 5000, 0}, {0x010001, 800, 4900}};

// Overwrites in place without growing the vector, so the caller must keep at + 4 within the size;
// put_be16 needs at + 2.
void put_be32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  Bytes v = be32(value);
  std::copy(v.begin(), v.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_be16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  Bytes v = be16(value);
  std::copy(v.begin(), v.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Positions in the big-endian index that mpf_index writes: the directory at 8 with three
// entries (version, image count, entry table), the table at 50.
constexpr std::size_t kDirectory = 8;
// The 2-byte entry count at 8 ends at 10, and each entry takes 12 bytes, so the image count is the
// second entry (22) and the entry table the third (34). The edits then use +2 for the type, +4 for
// the value count and +8 for the value or offset.
constexpr std::size_t kCountEntry = 10 + 12;
constexpr std::size_t kTableEntry = 10 + 24;
// The three entries end at 10 + 36 = 46, and the table begins four bytes later.
constexpr std::size_t kTable = 50;

TEST(ParseMpfDirectory, ReadsEntriesInEitherByteOrder) {
  // SCOPED_TRACE names the byte order in any failure, since both passes run the same assertions.
  for (bool big_endian : {true, false}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    Result<std::vector<MpEntry>> entries = parse_mpf_directory(mpf_index(kTwoImages, big_endian));
    ASSERT_TRUE(entries.has_value()) << entries.error();
    EXPECT_EQ(*entries, (std::vector<MpEntry>{{0x030000, 5000, 0}, {0x010001, 800, 4900}}));
  }
}

TEST(ParseMpfDirectory, RefusesEveryMalformedIndex) {
  struct Case {
    std::string name;
    std::function<void(Bytes&)> edit;
  };
  // Each edit breaks one rule and keeps the others. "65 images" and "no images" rewrite the table
  // length to 16 per image, so only the count is at fault. "entry table twice" retags the count
  // entry as a second table with type 7.
  std::vector<Case> cases = {
      {"byte order mark", [](Bytes& b) { b[0] = 'X'; }},
      {"only the byte order mark", [](Bytes& b) { b.resize(4); }},
      {"directory offset below 8", [](Bytes& b) { put_be32(b, 4, 7); }},
      {"directory count past the end", [](Bytes& b) { put_be32(b, 4, static_cast<std::uint32_t>(b.size() - 1)); }},
      {"no directory entries", [](Bytes& b) { put_be16(b, kDirectory, 0); }},
      {"directory longer than the bytes", [](Bytes& b) { put_be16(b, kDirectory, 9); }},
      {"image count of the wrong type", [](Bytes& b) { put_be16(b, kCountEntry + 2, 3); }},
      {"image count with two values", [](Bytes& b) { put_be32(b, kCountEntry + 4, 2); }},
      {"entry table of the wrong type", [](Bytes& b) { put_be16(b, kTableEntry + 2, 4); }},
      {"image count twice", [](Bytes& b) { put_be16(b, kTableEntry, 0xB001); }},
      {"entry table twice", [](Bytes& b) { put_be16(b, kCountEntry, 0xB002); put_be16(b, kCountEntry + 2, 7); }},
      {"entry table inside the directory", [](Bytes& b) { put_be32(b, kTableEntry + 8, kTable - 1); }},
      {"entry table length not 16 per image", [](Bytes& b) { put_be32(b, kTableEntry + 4, 31); }},
      {"no images", [](Bytes& b) { put_be32(b, kCountEntry + 8, 0); put_be32(b, kTableEntry + 4, 0); }},
      {"65 images", [](Bytes& b) { put_be32(b, kCountEntry + 8, 65); put_be32(b, kTableEntry + 4, 65 * 16); }},
      {"entry table past the end", [](Bytes& b) { b.pop_back(); }},
      {"an image that is not JPEG", [](Bytes& b) { b[kTable + 16] |= 0x01; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh index for each case, because every edit mutates the bytes it is given.
    Bytes index = mpf_index(kTwoImages);
    c.edit(index);
    Result<std::vector<MpEntry>> entries = parse_mpf_directory(index);
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error(), kInvalidJpegMpfDirectory);
  }
}

TEST(ParseMpfDirectory, AcceptsSixtyFourImagesAndPassesOverOtherTags) {
  std::vector<test::MpfTestEntry> many(64, {0x010001, 100, 1000});
  Result<std::vector<MpEntry>> entries = parse_mpf_directory(mpf_index(many));
  ASSERT_TRUE(entries.has_value()) << entries.error();
  EXPECT_EQ(entries->size(), 64u);
  // The attribute bits above the data format are not looked at.
  Bytes index = mpf_index(kTwoImages);
  // In the big-endian table an entry's first byte is the top byte of its attribute. Setting its
  // 0xF8 bits leaves the low bits at zero; setting the low bit to 1 is what the refusal case calls
  // not JPEG.
  index[kTable] |= 0xF8;
  EXPECT_TRUE(parse_mpf_directory(index).has_value());
}

}  // namespace
}  // namespace quib::mpf_directory_test
