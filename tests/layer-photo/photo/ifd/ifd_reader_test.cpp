/*
 * Checks the TIFF directory reader: field-type sizes, header classification, finding the first
 * directory, and reading entries and values whose bytes may be cut short. Blocks are built with
 * tiff_block or entry by entry with entry_bytes, then read through parse_ifd0, IfdDirectory,
 * IfdEntries and IfdEntry to IfdValue. Each read that runs out of data returns the caller's
 * end-of-data text, kEnd here, as its error, so the tests can check exactly which field stopped.
 */
#include "layer-photo/photo/ifd/ifd_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/support/byte_builders.h"

namespace quib::ifd_reader_test {
namespace {

using test::Bytes;
using test::entry;
using test::kBig;
using test::kLittle;
using test::raw_field;
using test::tiff_block;

// The caller's end-of-data text.
constexpr char kEnd[] = "The test data ends here";

// Formats are classic unless big is set, which gives BigTIFF's wider count and value fields.
constexpr IfdFormat kClassicLittle{.order = ByteOrder::LittleEndian};
constexpr IfdFormat kClassicBig{.order = ByteOrder::BigEndian};
constexpr IfdFormat kBigTiffLittle{.order = ByteOrder::LittleEndian, .big = true};
constexpr IfdFormat kBigTiffBig{.order = ByteOrder::BigEndian, .big = true};

const test::ByteOrder& writer_for(IfdFormat format) {
  return format.order == ByteOrder::LittleEndian ? kLittle : kBig;
}

// One entry as a file stores it in the format.
Bytes entry_bytes(IfdFormat format, std::uint16_t tag, std::uint16_t type, std::uint64_t count,
                  std::uint64_t field) {
  const test::ByteOrder& out = writer_for(format);
  // Width of the count and value fields: 4 bytes in classic entries (12 in all), 8 in BigTIFF ones
  // (20 in all).
  int wide = static_cast<int>(format.field_size());
  Bytes bytes;
  out.put(bytes, tag, 2);
  out.put(bytes, type, 2);
  out.put(bytes, count, wide);
  out.put(bytes, field, wide);
  return bytes;
}

// Records a test failure but hands back an empty directory, so later checks still run.
IfdDirectory first_directory(const Bytes& block) {
  Ifd0Parse directory = parse_ifd0(block);
  EXPECT_TRUE(directory.has_value());
  return directory.value_or(IfdDirectory{});
}

// Sizes from the field-type table of TIFF 6.0 and the BigTIFF types.
TEST(IfdTypes, SizeEveryFieldType) {
  struct Case {
    std::uint16_t type;
    std::uint64_t size;
    bool integer;
  };
  // Types 16 and 17 are 8-byte BigTIFF integers and 18 is an 8-byte IFD offset. 0, 14, 15, 19 and
  // 0xFFFF have unknown size 0, and only BYTE, SHORT, LONG and LONG8 count as integers.
  const Case cases[] = {
      {0, 0, false},  {1, 1, true},   {2, 1, false},  {3, 2, true},   {4, 4, true},   {5, 8, false},
      {6, 1, false},  {7, 1, false},  {8, 2, false},  {9, 4, false},  {10, 8, false}, {11, 4, false},
      {12, 8, false}, {13, 4, false}, {14, 0, false}, {15, 0, false}, {16, 8, true},  {17, 8, false},
      {18, 8, false}, {19, 0, false}, {0xFFFF, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ifd_type_size(c.type), c.size) << "type " << c.type;
    EXPECT_EQ(ifd_integer_type(c.type), c.integer) << "type " << c.type;
  }
}

TEST(TiffFormat, NamesTheLayoutOfEachHeader) {
  struct Case {
    const char* name;
    Bytes head;
    TiffHeader header;
    std::optional<IfdFormat> format;
  };
  // classify_tiff_header looks only at the order marks and magic, while tiff_format also needs
  // BigTIFF's offset size of 8 and a zero reserved pair, so a cut or odd BigTIFF header still
  // classifies as BigTiff but has no format.
  const Case cases[] = {
      {"classic little-endian", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, TiffHeader::LittleEndian, kClassicLittle},
      {"classic big-endian", {'M', 'M', 0, 0x2A, 0, 0, 0, 8}, TiffHeader::BigEndian, kClassicBig},
      {"BigTIFF little-endian", {'I', 'I', 0x2B, 0, 8, 0, 0, 0}, TiffHeader::BigTiff, kBigTiffLittle},
      {"BigTIFF big-endian", {'M', 'M', 0, 0x2B, 0, 8, 0, 0}, TiffHeader::BigTiff, kBigTiffBig},
      {"BigTIFF with 4-byte offsets", {'I', 'I', 0x2B, 0, 4, 0, 0, 0}, TiffHeader::BigTiff, std::nullopt},
      {"BigTIFF with a nonzero reserved field", {'M', 'M', 0, 0x2B, 0, 8, 0, 1}, TiffHeader::BigTiff, std::nullopt},
      {"BigTIFF cut after its magic", {'I', 'I', 0x2B, 0}, TiffHeader::BigTiff, std::nullopt},
      {"two byte order marks", {'I', 'M', 0x2A, 0, 8, 0, 0, 0}, TiffHeader::Invalid, std::nullopt},
      {"three bytes", {'I', 'I', 0x2A}, TiffHeader::Invalid, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify_tiff_header(c.head), c.header) << c.name;
    EXPECT_EQ(tiff_format(c.head), c.format) << c.name;
  }
}

TEST(ParseIfd0, ReadsTheFirstDirectoryInEitherByteOrder) {
  // One classic directory of two ASCII entries placed right after the 8-byte header.
  for (const test::ByteOrder& order : {kLittle, kBig}) {
    Bytes block = tiff_block(order, {{entry(271, test::kAscii, 2, test::ascii("Q")),
                                      entry(272, test::kAscii, 2, test::ascii("R"))}});
    IfdDirectory directory = first_directory(block);
    EXPECT_EQ(directory.format, order.little_endian ? kClassicLittle : kClassicBig);
    EXPECT_EQ(directory.offset, 8u);
    EXPECT_EQ(directory.count, 2u);
    // Entries follow the 2-byte count (8 + 2 = 10). The directory ends after two 12-byte entries
    // and the 4-byte next-directory offset, at 38.
    EXPECT_EQ(directory.entries_offset(), 10u);
    EXPECT_EQ(directory.end(), 8u + 2 + 2 * 12 + 4);
    EXPECT_EQ(directory.entry_bytes()->size(), 24u);
    EXPECT_EQ(directory.entries(kEnd).entry(1).tag().value(), 272);
  }
}

TEST(ParseIfd0, TellsWhyThereIsNoDirectory) {
  struct Case {
    const char* name;
    Bytes data;
    IfdAbsence absence;
  };
  // A zero first offset means no directory rather than damage, and a BigTIFF header is reported as
  // such rather than parsed.
  const Case cases[] = {
      {"empty", {}, IfdAbsence::Damaged},
      {"seven bytes", {'I', 'I', 0x2A, 0, 8, 0, 0}, IfdAbsence::Damaged},
      {"no TIFF header", {'I', 'M', 0x2A, 0, 8, 0, 0, 0, 0, 0}, IfdAbsence::Damaged},
      {"BigTIFF", {'I', 'I', 0x2B, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}, IfdAbsence::BigTiff},
      {"first offset 0", {'M', 'M', 0, 0x2A, 0, 0, 0, 0, 0, 1}, IfdAbsence::None},
      {"entry count cut off", {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1}, IfdAbsence::Damaged},
      {"first offset past the end", {'M', 'M', 0, 0x2A, 0xFF, 0xFF, 0xFF, 0xF0, 0, 1}, IfdAbsence::Damaged},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ifd0(c.data).error(), c.absence) << c.name;
}

// A directory claiming three entries of which the data holds one and a half: each field reads
// as far as the data reaches.
TEST(IfdDirectory, CutsEntriesShortWhereTheDataEnds) {
  Bytes whole = tiff_block(kBig, {{entry(274, test::kShort, 1, kBig.u16s({6})),
                                   entry(305, test::kAscii, 2, test::ascii("S")),
                                   entry(306, test::kAscii, 2, test::ascii("T"))}});
  // Header 8 + count 2 + one whole entry 12 + 7 bytes of the second, which hold its tag, its type
  // and three of its four count bytes.
  Bytes cut(whole.begin(), whole.begin() + 8 + 2 + 12 + 7);
  IfdDirectory directory = first_directory(cut);
  EXPECT_EQ(directory.count, 3u);
  // The entry bytes as a whole are absent once any entry is cut, though single entries still read.
  EXPECT_FALSE(directory.entry_bytes().has_value());
  IfdEntries entries = directory.entries(kEnd);
  EXPECT_EQ(directory.value(entries.entry(0)).value().integer(0).value(), 6u);
  EXPECT_EQ(entries.entry(1).type().value(), test::kAscii);
  EXPECT_EQ(entries.entry(1).count().error(), kEnd);
  EXPECT_EQ(entries.entry(2).tag().error(), kEnd);
  // Uncut, the three 12-byte entries give 36 bytes.
  EXPECT_EQ(first_directory(whole).entry_bytes()->size(), 36u);
}

// A SHORT entry cut after `length` bytes: a field is there only when all its bytes are, and
// the SHORT needs only the first two bytes of its value field.
TEST(IfdEntry, ReadsEachFieldOnlyAsFarAsItsBytesReach) {
  // A classic entry has tag at bytes 0–1, type at 2–3, count at 4–7 and value at 8–11. The SHORT
  // value needs only 8–9, so 10 bytes give it, while the 4-byte offset needs all 12.
  Bytes whole = entry_bytes(kClassicLittle, 274, test::kShort, 1, 0x00000003);
  struct Case {
    std::size_t length;
    bool tag, type, count, value, offset;
  };
  const Case cases[] = {
      {0, false, false, false, false, false}, {1, false, false, false, false, false},
      {2, true, false, false, false, false},  {4, true, true, false, false, false},
      {7, true, true, false, false, false},   {8, true, true, true, false, false},
      {10, true, true, true, true, false},    {11, true, true, true, true, false},
      {12, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    IfdEntry cut(std::span<const std::uint8_t>(whole).first(c.length), kClassicLittle, kEnd);
    std::string row = std::to_string(c.length) + " bytes";
    EXPECT_EQ(cut.tag().has_value(), c.tag) << row;
    EXPECT_EQ(cut.type().has_value(), c.type) << row;
    EXPECT_EQ(cut.count().has_value(), c.count) << row;
    EXPECT_EQ(cut.inline_value().has_value(), c.value) << row;
    EXPECT_EQ(cut.value_offset().has_value(), c.offset) << row;
    if (!c.tag) {
      EXPECT_EQ(cut.tag().error(), kEnd) << row;
    }
    if (c.value) {
      EXPECT_EQ((*cut.inline_value())->integer(0).value(), 3u) << row;
    }
  }
}

TEST(IfdEntry, ReadsClassicAndBigTiffEntriesInBothByteOrders) {
  for (IfdFormat format : {kClassicLittle, kClassicBig, kBigTiffLittle, kBigTiffBig}) {
    SCOPED_TRACE(std::string(format.big ? "BigTIFF " : "classic ") +
                 (format.order == ByteOrder::LittleEndian ? "little-endian" : "big-endian"));
    // The offset fills the whole field with distinct bytes, so any misplaced byte or half shows.
    std::uint64_t offset = format.big ? 0x1122334455667788 : 0x11223344;
    Bytes bytes = entry_bytes(format, 0x0102, ifd_type::kLong, 3, offset);
    ASSERT_EQ(bytes.size(), format.entry_size());
    IfdEntry at_offset(bytes, format, kEnd);
    EXPECT_EQ(at_offset.tag().value(), 0x0102);
    EXPECT_EQ(at_offset.type().value(), ifd_type::kLong);
    EXPECT_EQ(at_offset.count().value(), 3u);
    EXPECT_EQ(at_offset.value_offset().value(), offset);
    // Three LONGs are 12 bytes, more than the 4 or 8 a value field holds.
    EXPECT_EQ(at_offset.inline_value().value(), std::nullopt) << "12 bytes fit in no value field";

    // One LONG fits in either field, two only in BigTIFF's: they are the field's first bytes.
    Bytes pair = entry_bytes(format, 0x0103, ifd_type::kLong, format.big ? 2 : 1, offset);
    std::optional<IfdValue> stored = IfdEntry(pair, format, kEnd).inline_value().value();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bytes().size(), format.big ? 8u : 4u);
    // The first LONG is the field's first four bytes.
    bool high_half_first = format.big && format.order == ByteOrder::BigEndian;
    EXPECT_EQ(stored->integer(0).value(), high_half_first ? offset >> 32 : offset & 0xFFFFFFFF);
  }
}

// Values of at most four bytes lie in the entry, larger ones after the directory (the blocks
// place them so); both are the bytes the file holds.
TEST(IfdDirectory, ReadsValuesInTheirFieldOrAtTheirOffset) {
  struct Case {
    const char* name;
    std::uint16_t type;
    std::uint32_t count;
    Bytes value;
  };
  for (const test::ByteOrder& order : {kLittle, kBig}) {
    // Classic entries hold up to 4 value bytes, so the five-character string, three SHORTs (6
    // bytes) and the RATIONAL (8 bytes) are read at their offsets.
    const Case cases[] = {
        {"one BYTE", ifd_type::kByte, 1, {0xA5}},
        {"four ASCII characters", test::kAscii, 4, test::ascii("abc")},
        {"five ASCII characters", test::kAscii, 5, test::ascii("abcd")},
        {"two SHORTs", ifd_type::kShort, 2, order.u16s({0x0102, 0xFFFE})},
        {"three SHORTs", ifd_type::kShort, 3, order.u16s({0x0102, 0xFFFE, 7})},
        {"one RATIONAL", ifd_type::kRational, 1, order.u32s({300, 1})},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (order.little_endian ? ", little-endian" : ", big-endian"));
      Bytes block = tiff_block(order, {{entry(270, c.type, c.count, c.value)}});
      IfdDirectory directory = first_directory(block);
      IfdEntry stored = directory.entries(kEnd).entry(0);
      EXPECT_EQ(stored.inline_value().value().has_value(), c.value.size() <= 4);
      Result<IfdValue> value = directory.value(stored);
      ASSERT_TRUE(value.has_value()) << value.error();
      EXPECT_EQ(Bytes(value->bytes().begin(), value->bytes().end()), c.value);
      if (c.type == ifd_type::kShort) {
        // The second SHORT 0xFFFE checks that element 1 is read in the block's byte order and
        // unsigned.
        EXPECT_EQ(value->integer(1).value(), 0xFFFEu);
      }
    }
  }
}

// The byte size of the value of an entry of `count` values of `type` at `offset` of a
// 100-byte block.
Result<std::size_t> value_size(std::uint16_t type, std::uint32_t count, std::uint32_t offset) {
  // raw_field writes the count and offset as given, and the block is padded to 100 bytes so each
  // offset has a known distance to the end.
  Bytes block = tiff_block(kLittle, {{raw_field(270, type, count, offset)}});
  block.resize(100);
  IfdDirectory directory = first_directory(block);
  return TRY(directory.value(directory.entries(kEnd).entry(0))).bytes().size();
}

TEST(IfdDirectory, RefusesValuesOutsideTheData) {
  // 92 + 8 reaches exactly byte 100, so one more byte or a start at 100 fails. 0xFFFFFFFF DOUBLEs
  // of 8 bytes each, about 32 GiB, and a type of size 0 are refused too.
  EXPECT_EQ(value_size(ifd_type::kByte, 8, 92).value(), 8u) << "ends with the data";
  EXPECT_EQ(value_size(ifd_type::kByte, 9, 92).error(), kEnd) << "runs past the end";
  EXPECT_EQ(value_size(ifd_type::kByte, 5, 100).error(), kEnd) << "starts at the end";
  EXPECT_EQ(value_size(ifd_type::kByte, 5, 0xFFFFFFFF).error(), kEnd) << "starts past the end";
  EXPECT_EQ(value_size(12, 0xFFFFFFFF, 8).error(), kEnd) << "32 GiB of DOUBLEs";
  EXPECT_EQ(value_size(14, 1, 8).error(), kEnd) << "a type of unknown size";

  // A BigTIFF count whose byte size passes 64 bits never fits in the field.
  Bytes big = entry_bytes(kBigTiffLittle, 270, ifd_type::kLong, std::uint64_t{1} << 62, 0);
  Bytes data = test::concat({Bytes(8), test::le16(1), Bytes(6, 0), big});
  // The directory is built by hand at offset 8 with an 8-byte count (le16(1) and six zero bytes),
  // so entries start at 16 and parse_ifd0 is bypassed.
  IfdDirectory directory{.data = data, .format = kBigTiffLittle, .offset = 8, .count = 1};
  IfdEntry huge = directory.entries(kEnd).entry(0);
  EXPECT_EQ(huge.inline_value().value(), std::nullopt);
  EXPECT_EQ(directory.value(huge).error(), kEnd);
}

TEST(IfdValue, ReadsIntegersOfEachWidthInBothByteOrders) {
  // Bytes 1 to 8 read as BYTEs, SHORTs, LONGs or one LONG8 show each width in each order, and the
  // element after the last must fail.
  const Bytes bytes{1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::uint16_t type;
    ByteOrder order;
    std::vector<std::uint64_t> elements;
  };
  const Case cases[] = {
      {ifd_type::kByte, ByteOrder::BigEndian, {1, 2, 3, 4, 5, 6, 7, 8}},
      {ifd_type::kShort, ByteOrder::LittleEndian, {0x0201, 0x0403, 0x0605, 0x0807}},
      {ifd_type::kShort, ByteOrder::BigEndian, {0x0102, 0x0304, 0x0506, 0x0708}},
      {ifd_type::kLong, ByteOrder::LittleEndian, {0x04030201, 0x08070605}},
      {ifd_type::kLong, ByteOrder::BigEndian, {0x01020304, 0x05060708}},
      {ifd_type::kLong8, ByteOrder::LittleEndian, {0x0807060504030201}},
      {ifd_type::kLong8, ByteOrder::BigEndian, {0x0102030405060708}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    IfdValue value(bytes, c.type, c.order, kEnd);
    for (std::size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(value.integer(i).value(), c.elements[i]);
    EXPECT_EQ(value.integer(c.elements.size()).error(), kEnd);
  }
}

TEST(IfdValue, ReadsRationalsAsStoredZeroDenominatorsIncluded) {
  for (const test::ByteOrder& order : {kLittle, kBig}) {
    Bytes bytes = order.u32s({72, 0, 0, 1, 300, 7});
    IfdValue value(bytes, ifd_type::kRational, order.little_endian ? ByteOrder::LittleEndian : ByteOrder::BigEndian,
                   kEnd);
    // Zero denominators come back as stored, with no error and no division.
    EXPECT_EQ(value.rational(0).value(), (IfdRational{72, 0}));
    EXPECT_EQ(value.rational(1).value(), (IfdRational{0, 1}));
    EXPECT_EQ(value.rational(2).value(), (IfdRational{300, 7}));
    EXPECT_EQ(value.rational(3).error(), kEnd);
    // 20 bytes hold two whole rationals and half of the third, so element 2 must fail.
    EXPECT_EQ(IfdValue(std::span(bytes).first(20), ifd_type::kRational, ByteOrder::LittleEndian, kEnd)
                  .rational(2)
                  .error(),
              kEnd)
        << "half a rational";
  }
}

}  // namespace
}  // namespace quib::ifd_reader_test
