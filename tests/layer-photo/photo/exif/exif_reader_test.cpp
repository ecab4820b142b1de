#include "layer-photo/photo/exif/exif_reader.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/support/memory_file.h"
#include "tests/support/run_reader.h"
#include "tests/support/case_row.h"

namespace quib::exif_reader_test {
namespace {

using namespace test;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// What exiftool was asked to write into both fixtures, as the import keeps it.
ExifData expected_fixture_data() {
  ExifData data;
  data.ifd0 = {
      {ascii("Harbour at dawn"), 16, 270, kAscii},
      {ascii("Quib"), 5, 271, kAscii},
      {ascii("Q1"), 3, 272, kAscii},
      {ascii("Quib Shot 2"), 12, 305, kAscii},
      {ascii("2024:05:06 07:08:09"), 20, 306, kAscii},
      {ascii("A. Person"), 10, 315, kAscii},
      {ascii("(c) A. Person"), 14, 33432, kAscii},
  };
  data.exif = {
      {kLittle.u32s({1, 250}), 1, 33434, kRational},
      {kLittle.u16s({200}), 1, 34855, kShort},
      {bytes_of("0232"), 4, 36864, kUndefined},
      {{1, 2, 3, 0}, 4, 37121, kUndefined},
      {bytes_of("0100"), 4, 40960, kUndefined},
      {kLittle.u16s({0xFFFF}), 1, 40961, kShort},
      {ascii("SND00001.WAV"), 13, 40964, kAscii},
  };
  data.gps = {
      {{2, 3, 0, 0}, 4, 0, 1},
      {ascii("N"), 2, 1, kAscii},
      {kLittle.u32s({48, 1, 30, 1, 0, 1}), 3, 2, kRational},
  };
  return data;
}

TEST(ExifReader, KeepsDescriptiveTagsOfBothByteOrdersAsLittleEndian) {
  for (const char* name : {"metadata/exif_le.exif", "metadata/exif_be.exif"}) {
    SCOPED_TRACE(name);
    auto data = parse_exif(test::read_file(test::fixture_path(name)));
    ASSERT_TRUE(data.has_value()) << data.error();
    EXPECT_EQ(*data, expected_fixture_data());
  }
}

TEST(ExifReader, SkipsTheExifPrefix) {
  std::vector<std::uint8_t> block = test::read_file(test::fixture_path("metadata/exif_le.exif"));
  std::vector<std::uint8_t> prefixed{'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), block.begin(), block.end());
  EXPECT_EQ(parse_exif(prefixed).value(), expected_fixture_data());
}

TEST(ExifReader, ReadsAWholeTiffFileInPlaceOnTheStream) {
  std::vector<std::uint8_t> file(100, 0xEE);
  std::vector<std::uint8_t> block = test::read_file(test::fixture_path("metadata/exif_be.exif"));
  file.insert(file.end(), block.begin(), block.end());
  BufferedReader stream(std::make_unique<MemoryFile>(file));
  auto data = read_exif_block(stream, 100, block.size());
  ASSERT_TRUE(data.has_value()) << data.error();
  EXPECT_EQ(*data, expected_fixture_data());
}

TEST(ExifReader, AStreamEndingBeforeItsDeclaredLengthFailsWithThePlatformText) {
  std::vector<std::uint8_t> block =
      tiff_block(kLittle, {{entry(271, kAscii, 9, ascii("Quib Q-1"))}});
  block.resize(block.size() - 3);  // the Make value is cut short
  BufferedReader stream(std::make_unique<MemoryFile>(block));
  EXPECT_EQ(read_exif_block(stream, 0, block.size() + 3).error(), "failed to fill whole buffer");
}

TEST(ExifReader, SplitsOutTheFirstXmpAndIptcTagsUnconverted) {
  // Big-endian, with the packet stored as SHORTs and the IPTC block as LONGs: their bytes stay
  // as stored while the other values are converted. A second XMP tag stays an entry.
  std::vector<std::uint8_t> xmp{'<', 'x', '/', '>'};
  std::vector<std::uint8_t> iptc{0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x04, 0x00};
  std::vector<std::uint8_t> block = tiff_block(kBig, {{
      entry(700, kShort, 2, xmp),
      entry(700, 1, 3, {'a', 'b', 'c'}),
      entry(33723, kLong, 2, iptc),
      entry(305, kShort, 1, kBig.u16s({0x0102})),
  }});
  ExifData data = parse_exif(block).value();
  EXPECT_EQ(data.xmp, xmp);
  EXPECT_EQ(data.iptc, iptc);
  std::vector<ExifEntry> expected_ifd0{{{'a', 'b', 'c'}, 3, 700, 1}, {{0x02, 0x01}, 1, 305, kShort}};
  EXPECT_EQ(data.ifd0, expected_ifd0);
}

TEST(ExifReader, SwapsEachUnitOfABigEndianValue) {
  std::vector<std::uint8_t> block = tiff_block(kBig, {{link(34853, 1)}, {
      entry(2, kRational, 1, kBig.u32s({0x01020304, 0x05060708})),
      entry(6, 12, 1, {1, 2, 3, 4, 5, 6, 7, 8}),  // DOUBLE
      entry(7, 11, 1, {1, 2, 3, 4}),               // FLOAT
      entry(8, 8, 2, {1, 2, 3, 4}),                // SSHORT
      entry(9, 1, 3, {1, 2, 3}),                   // BYTE
  }});
  std::vector<ExifEntry> expected{
      {{4, 3, 2, 1, 8, 7, 6, 5}, 1, 2, kRational},
      {{8, 7, 6, 5, 4, 3, 2, 1}, 1, 6, 12},
      {{4, 3, 2, 1}, 1, 7, 11},
      {{2, 1, 4, 3}, 2, 8, 8},
      {{1, 2, 3}, 3, 9, 1},
  };
  EXPECT_EQ(parse_exif(block).value().gps, expected);
}

TEST(ExifReader, FiltersTheExifDirectory) {
  std::vector<std::uint8_t> block = tiff_block(kLittle, {{link(34665, 1)}, {
      entry(37500, kUndefined, 6, {1, 2, 3, 4, 5, 6}),     // MakerNote
      entry(40962, kShort, 1, kLittle.u16s({640})),       // PixelXDimension
      entry(40963, kShort, 1, kLittle.u16s({480})),       // PixelYDimension
      entry(40964, kAscii, 4, ascii("S.W")),              // RelatedSoundFile
      entry(40965, kLong, 1, kLittle.u32s({8})),          // Interoperability pointer
      entry(42016, kAscii, 2, ascii("x")),                // ImageUniqueID
  }});
  std::vector<ExifEntry> expected{{ascii("S.W"), 4, 40964, kAscii}, {ascii("x"), 2, 42016, kAscii}};
  EXPECT_EQ(parse_exif(block).value().exif, expected);
}

TEST(ExifReader, DropsEntriesOfUnusableTypesCountsAndOffsets) {
  std::vector<std::uint8_t> block = tiff_block(kLittle, {{
      entry(270, 13, 1, kLittle.u32s({8})),   // IFD type, not a pointer
      entry(271, 0, 1, {1}),                  // type 0
      entry(272, 14, 1, {1}),                 // type 14
      entry(305, kAscii, 0, {}),              // count 0
      raw_field(306, kAscii, 20, 0xFFFFFF00),  // value past the end
      raw_field(315, kAscii, 20, 0xFFFFFFFF),
      entry(33432, kAscii, 2, ascii("c")),
  }});
  std::vector<ExifEntry> expected{{ascii("c"), 2, 33432, kAscii}};
  EXPECT_EQ(parse_exif(block).value().ifd0, expected);
}

TEST(ExifReader, FollowsOnlyUsablePointersOfIfd0) {
  // A later pointer replaces an earlier one; a SHORT or a two-element pointer is ignored;
  // pointers inside the Exif directory are not followed; pointers are never kept as entries.
  std::vector<std::uint8_t> block = tiff_block(kLittle, {
      {link(34665, 3), link(34665, 1, 13), link(34853, 2, kShort), link(34853, 2, kLong, 2)},
      {entry(42016, kAscii, 2, ascii("a")), link(34853, 2)},
      {entry(1, kAscii, 2, ascii("N"))},
      {entry(42016, kAscii, 2, ascii("b"))},
  });
  ExifData data = parse_exif(block).value();
  EXPECT_TRUE(data.ifd0.empty());
  std::vector<ExifEntry> expected_exif{{ascii("a"), 2, 42016, kAscii}};
  EXPECT_EQ(data.exif, expected_exif);
  EXPECT_TRUE(data.gps.empty());
}

TEST(ExifReader, ADamagedSubDirectoryLosesOnlyItsOwnEntries) {
  std::vector<std::uint8_t> block = tiff_block(kLittle, {
      {entry(271, kAscii, 2, ascii("Q")), raw_field(34665, kLong, 1, 0x7FFFFFFF), link(34853, 1)},
      {entry(1, kAscii, 2, ascii("N"))},
  });
  ExifData data = parse_exif(block).value();
  EXPECT_EQ(data.ifd0.size(), 1u);
  EXPECT_TRUE(data.exif.empty());
  EXPECT_EQ(data.gps.size(), 1u);
}

TEST(ExifReader, BigTiffAndAMissingIfd0GiveNoEntries) {
  std::vector<std::vector<std::uint8_t>> blocks{
      {'I', 'I', 0x2B, 0, 8, 0, 4, 0, 0, 0, 0, 0},
      {'M', 'M', 0, 0x2B, 0, 8, 0, 0, 0, 0, 0, 0},
      {'I', 'I', 0x2A, 0, 0, 0, 0, 0},
      {'M', 'M', 0, 0x2A, 0, 0, 0, 0, 1, 2, 3},
  };
  for (const auto& block : blocks) {
    SCOPED_TRACE(test::case_row(blocks, block));
    EXPECT_EQ(parse_exif(block), ExifData{});
  }
}

TEST(ExifReader, RefusesADamagedHeaderOrIfd0) {
  std::vector<std::uint8_t> two_entries = tiff_block(kLittle, {{
      entry(271, kAscii, 2, ascii("Q")), entry(272, kAscii, 2, ascii("R"))}});
  two_entries.resize(8 + 2 + 12);  // the second entry is cut off
  std::vector<std::uint8_t> too_many = tiff_block(kBig, {{}});
  too_many[9] = 1;  // 1 entry claimed, none there
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
  };
  std::vector<Case> cases{
      {"empty", {}},
      {"short header", {'I', 'I', 0x2A, 0, 8, 0, 0}},
      {"unknown header", {'I', 'M', 0x2A, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"IFD0 past the end", {'I', 'I', 0x2A, 0, 9, 0, 0, 0, 0, 0}},
      {"entries cut off", two_entries},
      {"entries missing", too_many},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_exif(c.block).error(), "Invalid Exif directory") << c.name;
}

TEST(ExifReader, ReadsDirectoriesOfUpTo1024Entries) {
  for (std::uint16_t count : {1024, 1025}) {
    std::vector<TestEntry> entries(count, entry(271, kAscii, 2, ascii("Q")));
    auto data = parse_exif(tiff_block(kLittle, {entries}));
    if (count == 1024) {
      ASSERT_TRUE(data.has_value()) << data.error();
      EXPECT_EQ(data->ifd0.size(), 1024u);
    } else {
      EXPECT_EQ(data.error(), "Invalid Exif directory");
    }
  }
}

// One parse of IFD0 serves both readers, each with its own rules: the orientation reader
// takes any number of entries and refuses BigTIFF, the metadata reader stops at 1024 entries
// and finds no entries in BigTIFF.
TEST(ExifReader, OneReadGivesThePlacementAndTheEntriesByTheirOwnRules) {
  std::vector<TestEntry> many(1025, entry(271, kAscii, 2, ascii("Q")));
  many.push_back(entry(274, kShort, 1, kBig.u16s({6})));
  ExifReading crowded = read_exif(tiff_block(kBig, {many}));
  EXPECT_EQ(crowded.placement.value().orientation, 6);
  EXPECT_FALSE(crowded.data.has_value());

  ExifReading big_tiff = read_exif(std::vector<std::uint8_t>{'I', 'I', 0x2B, 0, 8, 0, 0, 0});
  EXPECT_EQ(big_tiff.placement.error(), "Invalid EXIF metadata");
  EXPECT_EQ(big_tiff.data, ExifData{});

  ExifReading photo = read_exif(test::read_file(test::fixture_path("metadata/exif_be.exif")));
  EXPECT_EQ(photo.placement.value().orientation, 6);
  ASSERT_TRUE(photo.data.has_value());
  EXPECT_FALSE(photo.data->ifd0.empty());
}

// Overlapping values let a small block claim more than the 64 MiB a read may take.
TEST(ExifReader, StopsAtTheReadBudget) {
  constexpr std::uint32_t kValueSize = 33 << 20;
  constexpr std::uint32_t kValueOffset = 200;
  std::vector<std::uint8_t> block = tiff_block(kLittle, {
      // IFD0 with a value and an Exif directory taking the same value again.
      {raw_field(270, 1, kValueSize, kValueOffset), link(34665, 1)},
      {raw_field(42016, 1, kValueSize, kValueOffset)},
      // An IFD0 taking the value twice.
      {raw_field(270, 1, kValueSize, kValueOffset), raw_field(271, 1, kValueSize, kValueOffset)},
  });
  block.resize(kValueOffset + kValueSize, 0x5A);

  ExifData data = parse_exif(block).value();
  ASSERT_EQ(data.ifd0.size(), 1u);
  EXPECT_EQ(data.ifd0[0].value.size(), kValueSize);
  EXPECT_TRUE(data.exif.empty()) << "the Exif directory's read passes the budget";

  block[4] = 8 + (2 + 2 * 12 + 4) + (2 + 12 + 4);  // IFD0 is now the third directory
  EXPECT_EQ(parse_exif(block).error(), "Photo metadata exceeds 64 MiB");
}

constexpr std::uint64_t kBudget = 64 << 20;
constexpr std::uint32_t kMiB = 1 << 20;

// Value sizes of the entries of each directory.
struct ValueSizes {
  std::vector<std::uint32_t> ifd0 = {};
  std::vector<std::uint32_t> exif = {};
  std::vector<std::uint32_t> gps = {};

  bool operator==(const ValueSizes&) const = default;
};

std::vector<std::uint32_t> sizes_of(const std::vector<ExifEntry>& entries) {
  std::vector<std::uint32_t> sizes;
  for (const ExifEntry& e : entries) sizes.push_back(static_cast<std::uint32_t>(e.value.size()));
  return sizes;
}

// The kept entries' value sizes, or the read's error.
Result<ValueSizes> value_sizes(const Result<ExifData>& data) {
  if (!data) return fail(data.error());
  return ValueSizes{sizes_of(data->ifd0), sizes_of(data->exif), sizes_of(data->gps)};
}

// Runs of `count` values of `size` bytes, one after the other.
std::vector<std::uint32_t> values(std::initializer_list<std::pair<std::size_t, std::uint32_t>> runs) {
  std::vector<std::uint32_t> sizes;
  for (auto [count, size] : runs) sizes.insert(sizes.end(), count, size);
  return sizes;
}

// A little-endian block whose directories hold BYTE values of the given sizes: IFD0
// ImageDescription entries, then an Exif directory of ImageUniqueID entries and a GPS
// directory of GPSVersionID entries, each only when it has entries (IFD0 then points at it).
// Every value lies at the same place after the directories, where 1 MiB of data stands: a
// larger value lies partly outside it.
std::vector<std::uint8_t> block_of_values(const ValueSizes& sizes) {
  std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> listed{{270, sizes.ifd0}};
  std::vector<TestEntry> pointers;
  if (!sizes.exif.empty()) {
    pointers.push_back(link(34665, listed.size()));
    listed.emplace_back(42016, sizes.exif);
  }
  if (!sizes.gps.empty()) {
    pointers.push_back(link(34853, listed.size()));
    listed.emplace_back(0, sizes.gps);
  }
  std::size_t entries = pointers.size();
  for (const auto& [tag, list] : listed) entries += list.size();
  auto values_at = static_cast<std::uint32_t>(8 + 6 * listed.size() + 12 * entries);
  std::vector<std::vector<TestEntry>> directories;
  for (const auto& [tag, list] : listed) {
    directories.emplace_back();
    for (std::uint32_t size : list) directories.back().push_back(raw_field(tag, kByte, size, values_at));
  }
  directories[0].insert(directories[0].end(), pointers.begin(), pointers.end());
  std::vector<std::uint8_t> block = tiff_block(kLittle, directories);
  block.resize(values_at + kMiB, 0x5A);
  return block;
}

// The budget is charged with the header (8 bytes), each directory's count and entries (2 + 12
// per entry) and each value read from the data, in file order; values that lie outside the
// data are skipped uncharged. A directory whose values would pass it fails at the first that
// would: IFD0 ends the read, an Exif directory only loses its entries, and what it read before
// failing stays charged. The same from memory and from a stream.
TEST(ExifReader, ChargesTheBudgetInFileOrderWhereverTheReadFails) {
  // What is left for the last of 64 IFD0 values after 63 of 1 MiB.
  constexpr std::uint32_t kIfd0Rest = kBudget - (8 + 2 + 12 * 64) - 63 * kMiB;
  // IFD0 of two pointers and an Exif directory of 64 entries, the last of which fails: what the
  // GPS directory of one entry may still take.
  constexpr std::uint32_t kGpsRest = kBudget - (8 + 2 + 24) - (2 + 12 * 64) - 63 * kMiB - (2 + 12);
  // IFD0 of 66 entries, two of them outside the data.
  constexpr std::uint32_t kSkippingRest = kBudget - (8 + 2 + 12 * 66) - 63 * kMiB;
  struct Case {
    const char* name;
    ValueSizes block;
    Result<ValueSizes> read;
  };
  const std::vector<Case> cases{
      {"IFD0 reaching the budget", {.ifd0 = values({{63, kMiB}, {1, kIfd0Rest}})},
       ValueSizes{.ifd0 = values({{63, kMiB}, {1, kIfd0Rest}})}},
      {"IFD0 one byte over", {.ifd0 = values({{63, kMiB}, {1, kIfd0Rest + 1}})}, fail(kPhotoMetadataExceeds64MiB)},
      {"values outside the data skipped",
       {.ifd0 = values({{1, 0xFFFFFFFF}, {31, kMiB}, {1, kMiB + 1}, {32, kMiB}, {1, kSkippingRest}})},
       ValueSizes{.ifd0 = values({{63, kMiB}, {1, kSkippingRest}})}},
      {"GPS reaching what a failed Exif directory left", {.exif = values({{64, kMiB}}), .gps = {kGpsRest}},
       ValueSizes{.gps = {kGpsRest}}},
      {"GPS one byte over it", {.exif = values({{64, kMiB}}), .gps = {kGpsRest + 1}}, ValueSizes{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> block = block_of_values(c.block);
    EXPECT_EQ(value_sizes(parse_exif(block)), c.read) << "from memory";
    BufferedReader stream(std::make_unique<MemoryFile>(block));
    EXPECT_EQ(value_sizes(read_exif_block(stream, 0, block.size())), c.read) << "from a stream";
  }
}

}  // namespace
}  // namespace quib::exif_reader_test
