/*
 * Tests import_png on PNG bytes built in memory or read from fixtures, checking the exact refusal
 * texts it returns and the color description of what it accepts. Every test goes through
 * import_bytes, which wraps the bytes in a MemoryFile behind a BufferedReader and passes limits
 * and a cancel flag. Several tests pin the order of the checks: the side limit comes before the
 * decoder takes row memory and before the animation refusal, and chunks before the image data are
 * counted against the codec budget. The decoded tiles are charged against the decoded budget, and
 * an interlaced frame against the codec budget.
 */
#include "layer-photo/photo/png/png_io.h"

#include <gtest/gtest.h>

#include "tests/support/memory_file.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster_storage/tile_storage_cell.h"
#include "tests/support/png_bytes.h"
#include "tests/support/run_reader.h"
#include "tests/support/case_row.h"

namespace quib::png_import_test {
namespace {

using test::Bytes;
using test::PngChunk;
using test::PngFileLayout;

// Limits of 1 << 28 bytes and a 65536-pixel side, far above what these small pictures need, so a
// test can lower just the one field it probes.
constexpr ImportLimits kAmple{.decoded_budget = 1 << 28, .codec_budget = 1 << 28, .max_dimension = 65536};

// By default the limits are ample and the CancelFlag is one that nobody sets, so only the
// cancellation test can stop an import this way.
Result<PhotoImport> import_bytes(const Bytes& file, const ImportLimits& limits = kAmple,
                                 const CancelFlag& cancel = CancelFlag()) {
  return import_png({.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                     .arguments = {},
                     .limits = limits,
                     .cancel = cancel});
}

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("png/" + name)); }

// A picture that spans two tiles across, with rows that differ.
Bytes wide_rgb_png(std::vector<PngChunk> before = {}) {
  std::vector<Bytes> rows;
  for (std::uint32_t y = 0; y < 20; ++y) {
    Bytes row(300 * 3);
    // The byte value i * 31 + y * 7 wraps to 8 bits, so rows differ: byte 0 is 0 in row 0 and 7 in
    // row 1.
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(i * 31 + y * 7);
    rows.push_back(row);
  }
  // Each row is 900 bytes, three per pixel across 300 pixels; chunks in `before` go ahead of the
  // image data.
  return test::png_file({.width = 300, .height = 20, .rows = rows, .before_data = std::move(before)});
}

Bytes rgb16_png(std::vector<PngChunk> before, std::uint8_t color_type = 2, std::uint8_t bit_depth = 16,
                bool interlaced = false) {
  // Channel counts follow the PNG color type: 6 gives 4, 2 gives 3, 4 gives 2, and any other type
  // gives 1. The row is 2 pixels wide, so RGB at 16 bits is 2 * 3 * 16 / 8 = 12 bytes and RGB at 8
  // bits is 6 bytes.
  std::uint32_t channels = color_type == 6 ? 4 : color_type == 2 ? 3 : color_type == 4 ? 2 : 1;
  Bytes row(2 * channels * bit_depth / 8, 0x40);
  return test::png_file({.width = 2, .height = 1, .bit_depth = bit_depth, .color_type = color_type,
                         .interlaced = interlaced, .rows = {row}, .before_data = std::move(before)});
}

PngChunk cicp(std::uint8_t primaries, std::uint8_t transfer, std::uint8_t matrix, std::uint8_t full_range) {
  // The four cICP bytes in their chunk order: primaries, transfer, matrix, then the full-range
  // flag.
  return {"cICP", {primaries, transfer, matrix, full_range}};
}

// Sums tile_stored_len over every tile, which is the size that the decoded budget is measured
// against, as the next test shows.
std::uint64_t stored_bytes(const DecodedSource& source) {
  std::uint64_t total = 0;
  for (const auto& [position, tile] : source.tiles) total += tile_stored_len(*tile->storage);
  return total;
}

// Measures the real stored size under ample limits, then sets the budget to exactly that and to
// one less: the budget is inclusive, so equal passes and one byte over is refused.
TEST(ImportPng, RefusesStoredTilesOneByteOverTheDecodedBudget) {
  Bytes file = wide_rgb_png();
  auto ample = import_bytes(file);
  ASSERT_TRUE(ample.has_value()) << ample.error();
  std::uint64_t stored = stored_bytes(ample->decoded_source);
  ImportLimits limits = kAmple;
  limits.decoded_budget = stored;
  EXPECT_TRUE(import_bytes(file, limits).has_value());
  limits.decoded_budget = stored - 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "Decoded source exceeds the memory budget");
}

TEST(ImportPng, RefusesASideOverTheDimensionLimit) {
  ImportLimits limits = kAmple;
  // The picture is 300 wide and 20 high, so 299 refuses the width and 300 accepts it: a side equal
  // to the limit is allowed.
  limits.max_dimension = 299;
  EXPECT_EQ(import_bytes(wide_rgb_png(), limits).error(), "This image exceeds the dimension limit");
  limits.max_dimension = 300;
  EXPECT_TRUE(import_bytes(wide_rgb_png(), limits).has_value());
}

// The size check comes before the decoder is asked for its output, which is what makes it
// allocate rows for the width: a side the limit refuses never reaches the decoder's budget.
TEST(ImportPng, ChecksTheSizeBeforeTheDecoderTakesRowMemory) {
  // Color types 2 and 6 at 16 bits, with a width of 2^31 - 1.
  for (std::uint8_t color_type : {2, 6}) {
    SCOPED_TRACE(color_type);
    Bytes file = test::png_file({.width = 0x7FFFFFFF, .height = 1, .bit_depth = 16, .color_type = color_type});
    EXPECT_EQ(import_bytes(file).error(), "This image exceeds the dimension limit");
    // The same header with a cICP chunk in front must reach the same size refusal, so the check
    // holds whichever path the chunk selects.
    Bytes hdr = test::png_file(
        {.width = 0x7FFFFFFF, .height = 1, .bit_depth = 16, .color_type = color_type, .before_data = {cicp(1, 16, 0, 1)}});
    EXPECT_EQ(import_bytes(hdr).error(), "This image exceeds the dimension limit");
  }
}

TEST(ImportPng, PassesOnTheTextsOfBrokenFiles) {
  Bytes truncated = wide_rgb_png();
  // Cutting 40 bytes removes the 12-byte IEND and reaches into IDAT, so reading runs out.
  truncated.resize(truncated.size() - 40);
  Bytes bad_crc = wide_rgb_png();
  bad_crc[bad_crc.size() - 12 - 1] ^= 0x01;  // the last byte of the IDAT chunk's CRC, before IEND
  Bytes bad_signature = wide_rgb_png();
  bad_signature[1] = 'Q';
  // The signature plus the 25-byte IHDR, with byte 1 set back to 'P': the signature is valid and
  // the file ends where the next chunk should start.
  Bytes no_image_data = Bytes(bad_signature.begin(), bad_signature.begin() + 8 + 25);
  no_image_data[1] = 'P';
  struct Case {
    Bytes file;
    std::string text;
  };
  for (const Case& broken : {Case{truncated, "failed to fill whole buffer"}, Case{bad_crc, "IDAT: CRC error"},
                             Case{bad_signature, "Invalid PNG signature"},
                             Case{no_image_data, "failed to fill whole buffer"}}) {
    SCOPED_TRACE(::testing::Message() << broken.text << ", " << broken.file.size() << " bytes");
    EXPECT_EQ(import_bytes(broken.file).error(), broken.text);
  }
}

TEST(ImportPng, BoundsTheMetadataBeforeTheImageData) {
  Bytes file = wide_rgb_png({{"tEXt", Bytes(200000, 'a')}});
  // IHDR (25 bytes) and the text chunk (200012 bytes) are counted; IDAT and IEND are not.
  ImportLimits limits = kAmple;
  limits.codec_budget = 25 + 200012;
  EXPECT_TRUE(import_bytes(file, limits).has_value());
  // One byte under 25 + 200012 is refused, so the metadata count is inclusive like the other
  // budgets.
  limits.codec_budget -= 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "PNG metadata exceeds the codec budget");
}

TEST(ImportPng, RefusesAnUnreadableProfileUnlessCicpDecides) {
  // The keyword "icc", its null, compression method 0, then three bytes that do not form a valid
  // compressed profile.
  PngChunk corrupt_iccp{"iCCP", test::concat({test::text_bytes(std::string("icc\0\0", 5)), Bytes{1, 2, 3}})};
  EXPECT_EQ(import_bytes(wide_rgb_png({corrupt_iccp})).error(), "The PNG declares an unreadable ICC profile");
  // With a cICP chunk added the same corrupt profile no longer refuses the import: no profile is
  // kept, the working space is Srgb and nothing is marked as assumed.
  auto with_cicp = import_bytes(wide_rgb_png({corrupt_iccp, cicp(1, 13, 0, 1)}));
  ASSERT_TRUE(with_cicp.has_value()) << with_cicp.error();
  EXPECT_FALSE(with_cicp->decoded_source.description.icc_profile.has_value());
  EXPECT_EQ(with_cicp->decoded_source.description.working_space, WorkingSpace::Srgb);
  EXPECT_FALSE(with_cicp->decoded_source.description.profile_assumed);
}

TEST(ImportPng, RefusesAnimationAfterTheSizeCheck) {
  // The chunk declares 2 frames and 0 plays.
  PngChunk animation{"acTL", test::concat({test::be32(2), test::be32(0)})};
  EXPECT_EQ(import_bytes(wide_rgb_png({animation})).error(), "Animated PNG is not a still-photo source");
  ImportLimits limits = kAmple;
  // With a 10-pixel side limit the same animated file gets the dimension text instead, so the size
  // check runs first.
  limits.max_dimension = 10;
  EXPECT_EQ(import_bytes(wide_rgb_png({animation}), limits).error(), "This image exceeds the dimension limit");
}

TEST(ImportPng, StopsAtTheFirstRowWhenCancelledButNotWhenInterlaced) {
  CancelFlag cancel;
  cancel.set();
  // A flag set before the import refuses the plain 300 x 20 file and the pq_srgb fixture, while
  // the interlaced fixture still imports.
  EXPECT_EQ(import_bytes(wide_rgb_png(), kAmple, cancel).error(), "Image operation cancelled");
  EXPECT_TRUE(import_bytes(fixture("interlaced_rgb8.png"), kAmple, cancel).has_value());
  EXPECT_EQ(import_bytes(fixture("pq_srgb.png"), kAmple, cancel).error(), "Image operation cancelled");
}

TEST(ImportPng, BoundsTheInterlacedFrameByTheCodecBudget) {
  std::vector<Bytes> rows(200, Bytes(400 * 3));
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t i = 0; i < rows[y].size(); ++i) rows[y][i] = static_cast<std::uint8_t>(i ^ y);
  Bytes file = test::png_file({.width = 400, .height = 200, .interlaced = true, .rows = rows});
  ImportLimits limits = kAmple;
  // The whole interlaced frame, 400 * 3 * 200 = 240000 bytes, fits the codec budget exactly; one
  // byte less is refused with the interlaced text.
  limits.codec_budget = 400 * 3 * 200;
  auto imported = import_bytes(file, limits);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  limits.codec_budget -= 1;
  EXPECT_EQ(import_bytes(file, limits).error(), "Interlaced PNG exceeds the decoded-image budget");
}

TEST(ImportPng, LeavesTextChunksOtherThanItxtAlone) {
  auto imported = import_bytes(fixture("ztxt.png"));
  ASSERT_TRUE(imported.has_value());
  // A zTXt chunk is not taken as XMP, even though the import succeeds.
  EXPECT_FALSE(imported->photo_metadata.xmp.has_value());
}

struct HdrCase {
  Bytes file;
  std::string text;
};

TEST(ImportPng, RefusesHdrPngsItCannotRepresent) {
  // Each row departs from a 2 x 1, 16-bit, non-interlaced RGB file with cICP (9, 16, 0, 1) in one
  // place (transfer, range flag, matrix, interlacing, bit depth, color type 0 or primaries), and
  // the text shows which check fires.
  std::vector<HdrCase> cases = {
      {rgb16_png({cicp(9, 18, 0, 1)}), "HLG PNG is not supported; convert to full-range 16-bit PQ PNG"},
      {rgb16_png({cicp(9, 16, 0, 0)}), "HDR PNG requires full-range RGB"},
      {rgb16_png({cicp(9, 16, 1, 1)}), "HDR PNG requires full-range RGB"},
      {rgb16_png({cicp(9, 16, 0, 1)}, 2, 16, true), "Interlaced HDR PNG is not supported; save a non-interlaced PQ PNG"},
      {rgb16_png({cicp(9, 16, 0, 1)}, 2, 8), "HDR PNG requires 16-bit PQ samples"},
      {rgb16_png({cicp(9, 16, 0, 1)}, 0, 16), "HDR PNG requires RGB or RGBA samples"},
      {rgb16_png({cicp(5, 16, 0, 1)}), "HDR PNG primaries must be sRGB, Display P3 or BT.2020"},
  };
  for (const HdrCase& refused : cases) {
    SCOPED_TRACE(test::case_row(cases, refused));
    EXPECT_EQ(import_bytes(refused.file).error(), refused.text);
  }
}

TEST(ImportPng, ReadsPqInDisplayP3IntoHalfFloats) {
  // Color type 6 with cICP primaries 12: the samples come out as RGBA half floats, while the
  // working space reads Srgb and nothing is marked as assumed.
  auto imported = import_bytes(rgb16_png({cicp(12, 16, 0, 1)}, 6));
  ASSERT_TRUE(imported.has_value()) << imported.error();
  const ColorDescription& description = imported->decoded_source.description;
  EXPECT_EQ(description.layout, ChannelLayout::Rgba);
  EXPECT_EQ(description.sample_format, SampleFormat::F16);
  EXPECT_EQ(description.working_space, WorkingSpace::Srgb);
  EXPECT_FALSE(description.profile_assumed);
}

TEST(ImportPng, MapsExpandedOutputToLayouts) {
  struct Case {
    Bytes file;
    ChannelLayout layout;
    SampleFormat format;
  };
  // Eight 1-bit gray pixels packed in the single byte 0xA5; the expected U8 format shows the
  // samples are expanded to 8 bits.
  Bytes one_bit_gray = test::png_file({.width = 8, .height = 1, .bit_depth = 1, .color_type = 0, .rows = {{0xA5}}});
  std::vector<Case> cases = {
      {one_bit_gray, ChannelLayout::Gray, SampleFormat::U8},
      {fixture("palette_trns.png"), ChannelLayout::Rgba, SampleFormat::U8},
      {fixture("gray_alpha8.png"), ChannelLayout::GrayAlpha, SampleFormat::U8},
      {fixture("rgb16.png"), ChannelLayout::Rgb, SampleFormat::U16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto imported = import_bytes(c.file);
    ASSERT_TRUE(imported.has_value()) << imported.error();
    EXPECT_EQ(imported->decoded_source.description.layout, c.layout);
    EXPECT_EQ(imported->decoded_source.description.sample_format, c.format);
  }
}

TEST(ImportPng, PassesOnAnExifOrientationError) {
  // Orientation 9 in a big-endian IFD0.
  Bytes exif = test::concat({test::text_bytes(std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x09\0\0\0\0\0\0", 26))});
  // The text for the bad orientation reaches the caller as it is, not replaced by a PNG-specific
  // refusal.
  EXPECT_EQ(import_bytes(wide_rgb_png({{"eXIf", exif}})).error(), "Invalid EXIF orientation");
}

}  // namespace
}  // namespace quib::png_import_test
