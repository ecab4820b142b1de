/*
 * Checks read_exif_orientation, which takes an EXIF block with or without the six-byte "Exif"
 * prefix and returns either an orientation with an image resolution or an error text. Fixture
 * photos cover real files in both byte orders. Blocks built with tiff_block from entry and
 * raw_field cover how unit and resolution tags combine, which entries are ignored and which damage
 * is refused. When tag 274 is absent the orientation is 1, and an incomplete or invalid resolution
 * comes back as the default ImageResolution.
 */
#include "layer-photo/photo/exif/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/support/run_reader.h"

namespace quib::exif_orientation_test {
namespace {

using namespace test;

// The default ImageResolution, which the reader returns whenever it cannot form a whole
// resolution.
constexpr ImageResolution kNoResolution{};

// Each fixture orientation_N.exif for N from 2 to 8 must give orientation N and 72/1 by 72/1 per
// inch.
TEST(ExifOrientation, ReadsOrientationsTwoToEightFromPhotos) {
  for (std::uint16_t orientation = 2; orientation <= 8; ++orientation) {
    std::string name = "metadata/orientation_" + std::to_string(orientation) + ".exif";
    auto result = read_exif_orientation(test::read_file(test::fixture_path(name)));
    ASSERT_TRUE(result.has_value()) << name << ": " << result.error();
    EXPECT_EQ(result->orientation, orientation) << name;
    EXPECT_EQ(result->resolution, (ImageResolution{72, 1, 72, 1, ResolutionUnit::PerInch})) << name;
  }
}

// The same block must give the same result bare and behind the prefix: 300/1 by 300/1 per
// centimetre, orientation 6.
TEST(ExifOrientation, ReadsAPhotoWithAndWithoutThePrefix) {
  for (const char* name : {"metadata/exif_le.exif", "metadata/exif_be.exif"}) {
    std::vector<std::uint8_t> block = test::read_file(test::fixture_path(name));
    std::vector<std::uint8_t> prefixed{'E', 'x', 'i', 'f', 0, 0};
    prefixed.insert(prefixed.end(), block.begin(), block.end());
    ExifOrientation expected{{300, 1, 300, 1, ResolutionUnit::PerCentimetre}, 6};
    EXPECT_EQ(read_exif_orientation(block).value(), expected) << name;
    EXPECT_EQ(read_exif_orientation(prefixed).value(), expected) << name;
  }
}

// X (282) is stored as x/1 and Y (283) as y/2, so 300 and 200 are expected back unreduced as 300/1
// and 200/2.
std::vector<TestEntry> resolution_entries(test::ByteOrder order, std::uint32_t x, std::uint32_t y) {
  return {entry(282, kRational, 1, order.u32s({x, 1})), entry(283, kRational, 1, order.u32s({y, 2}))};
}

// Each case appends its extra entries after the base pair, so a repeated RATIONAL tag shows that
// the later one wins (96/1 replaces 300/1). A SHORT unit of 3 gives centimetres and 1 gives no
// resolution, while a LONG unit or a SHORT value is skipped. A zero numerator or denominator voids
// the whole resolution.
TEST(ExifOrientation, TurnsUnitAndValuesIntoAResolution) {
  struct Case {
    const char* name;
    std::vector<TestEntry> extra;
    ImageResolution expected;
  };
  for (test::ByteOrder order : {kLittle, kBig}) {
    std::vector<Case> cases{
        {"no unit means inch", {}, {300, 1, 200, 2, ResolutionUnit::PerInch}},
        {"centimetre", {entry(296, kShort, 1, order.u16s({3}))},
         {300, 1, 200, 2, ResolutionUnit::PerCentimetre}},
        {"no absolute unit", {entry(296, kShort, 1, order.u16s({1}))}, kNoResolution},
        {"a LONG unit is ignored", {entry(296, kLong, 1, order.u32s({3}))},
         {300, 1, 200, 2, ResolutionUnit::PerInch}},
        {"a later value replaces an earlier one", {entry(282, kRational, 1, order.u32s({96, 1}))},
         {96, 1, 200, 2, ResolutionUnit::PerInch}},
        {"a SHORT value is ignored", {entry(282, kShort, 1, order.u16s({96}))},
         {300, 1, 200, 2, ResolutionUnit::PerInch}},
        {"a zero denominator", {entry(283, kRational, 1, order.u32s({72, 0}))}, kNoResolution},
        {"a zero numerator", {entry(282, kRational, 1, order.u32s({0, 1}))}, kNoResolution},
    };
    for (const Case& c : cases) {
      std::vector<TestEntry> entries = resolution_entries(order, 300, 200);
      entries.insert(entries.end(), c.extra.begin(), c.extra.end());
      // All entries go into a single IFD0.
      ExifOrientation result = read_exif_orientation(tiff_block(order, {entries})).value();
      EXPECT_EQ(result.resolution, c.expected) << c.name;
      // No case adds tag 274, so the orientation stays at its default of 1.
      EXPECT_EQ(result.orientation, 1) << c.name;
    }
  }
}

// X without Y gives no resolution, yet orientation 3 is still read.
TEST(ExifOrientation, OneResolutionValueAloneGivesNoResolution) {
  std::vector<std::uint8_t> block = tiff_block(kLittle, {{
      entry(282, kRational, 1, kLittle.u32s({300, 1})), entry(274, kShort, 1, kLittle.u16s({3}))}});
  EXPECT_EQ(read_exif_orientation(block).value(), (ExifOrientation{kNoResolution, 3}));
}

// A big-endian header whose IFD0 offset is 0 is accepted and gives the defaults rather than an
// error.
TEST(ExifOrientation, WithoutIfd0TheOrientationIsOne) {
  std::vector<std::uint8_t> block{'M', 'M', 0, 0x2A, 0, 0, 0, 0};
  EXPECT_EQ(read_exif_orientation(block).value(), (ExifOrientation{kNoResolution, 1}));
}

// Make's entry keeps only its 2-byte tag. The reader skips that partial entry and still returns
// orientation 8.
TEST(ExifOrientation, AnEntryCutOffAfterItsTagIsSkipped) {
  std::vector<std::uint8_t> block = tiff_block(kBig, {{
      entry(274, kShort, 1, kBig.u16s({8})), entry(271, 2, 2, {'Q', 0})}});
  block.resize(block.size() - 4 - 10);  // the next-directory offset and all but Make's tag
  EXPECT_EQ(read_exif_orientation(block).value(), (ExifOrientation{kNoResolution, 8}));
}

// The error texts come in three levels: a value outside 1 to 8 gives "Invalid EXIF orientation", a
// wrong type or count gives "Invalid EXIF orientation field", and structural damage gives "Invalid
// EXIF metadata".
TEST(ExifOrientation, RefusesBadOrientationsAndDamagedData) {
  std::vector<std::uint8_t> cut_orientation =
      tiff_block(kLittle, {{entry(274, kShort, 1, kLittle.u16s({6}))}});
  // The 8 header bytes and the 2-byte count are followed by the 8 bytes of tag, type and count,
  // plus one byte of the value.
  cut_orientation.resize(8 + 2 + 9);  // the value field ends after its first byte
  struct Case {
    const char* name;
    std::vector<std::uint8_t> block;
    const char* error;
  };
  std::vector<Case> cases{
      {"orientation 0", tiff_block(kLittle, {{entry(274, kShort, 1, kLittle.u16s({0}))}}),
       "Invalid EXIF orientation"},
      {"orientation 9", tiff_block(kBig, {{entry(274, kShort, 1, kBig.u16s({9}))}}),
       "Invalid EXIF orientation"},
      {"LONG orientation", tiff_block(kLittle, {{entry(274, kLong, 1, kLittle.u32s({1}))}}),
       "Invalid EXIF orientation field"},
      {"two orientations", tiff_block(kBig, {{entry(274, kShort, 2, kBig.u16s({1, 1}))}}),
       "Invalid EXIF orientation field"},
      {"orientation value cut off", cut_orientation, "Invalid EXIF metadata"},
      {"BigTIFF", {'I', 'I', 0x2B, 0, 8, 0, 0, 0}, "Invalid EXIF metadata"},
      {"short header", {'I', 'I', 0x2A}, "Invalid EXIF metadata"},
      {"no IFD0 offset", {'I', 'I', 0x2A, 0, 8, 0, 0}, "Invalid EXIF metadata"},
      {"IFD0 count outside", {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0}, "Invalid EXIF metadata"},
      {"entry tag outside", {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 2, 0, 1}, "Invalid EXIF metadata"},
      {"resolution value outside",
       tiff_block(kLittle, {{raw_field(282, kRational, 1, 0xFFFFFFFC)}}), "Invalid EXIF metadata"},
  };
  // Each case must fail, and its error text must match exactly.
  for (const Case& c : cases) EXPECT_EQ(read_exif_orientation(c.block).error(), c.error) << c.name;
}

}  // namespace
}  // namespace quib::exif_orientation_test
