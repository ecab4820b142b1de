/*
 * Drives PngDecoder in memory the way the reader does. open reads the header and the chunks before
 * the image data into header(), and start_output sets up the output within the memory budget. The
 * rows then come out through read_row, or through read_frame for interlaced images, and finish
 * closes the decode. Files are built with png_file around a chosen chunk list. PngSuite hashes
 * come from the shared expected table, and the other tests cover chunk selection, CRC and
 * truncation errors, unknown critical chunks, very wide images and the memory budget.
 */
#include "layer-photo/photo/png/png_decoder.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/import_limits.h"
#include "layer-core/color/sample_byte_order.h"
#include "tests/support/memory_file.h"
#include "tests/support/png_bytes.h"
#include "tests/layer-photo/photo/png/expected_pngs.h"
#include "tests/support/run_reader.h"

namespace quib::png_decoder_test {
namespace {

using test::Bytes;
using test::PngChunk;
using test::PngFileLayout;

// A budget of 64 MiB, ample for the small files built here.
constexpr std::uint64_t kAmpleMemory = 1 << 26;

Result<PngDecoder> open_bytes(const Bytes& bytes, std::uint64_t memory = kAmpleMemory) {
  return PngDecoder::open(BufferedReader(std::make_unique<MemoryFile>(bytes)), memory);
}

// A decoder whose output has been started, ready for its rows.
Result<PngDecoder> open_for_rows(const Bytes& bytes, std::uint64_t memory = kAmpleMemory) {
  // TRY returns any error from open or start_output to the caller.
  PngDecoder decoder = TRY(open_bytes(bytes, memory));
  TRY(decoder.start_output());
  return decoder;
}

std::string layout_name(std::uint8_t color_type) {
  switch (color_type) {
    case kPngGray: return "gray";
    case kPngGrayAlpha: return "gray_alpha";
    case kPngRgb: return "rgb";
    case kPngRgba: return "rgba";
    default: return "other";
  }
}

// Every sample of the image, rows top to bottom, 16-bit samples turned little-endian.
Result<Bytes> decode_all(PngDecoder& decoder) {
  std::size_t stride = decoder.row_bytes();
  std::uint32_t height = decoder.header().height;
  Bytes samples(stride * height);
  // An interlaced image is read whole, because its passes fill rows out of order.
  if (decoder.header().interlaced) {
    TRY(decoder.read_frame(samples));
  } else {
    for (std::uint32_t y = 0; y < height; ++y)
      TRY(decoder.read_row(std::span(samples).subspan(y * stride, stride)));
  }
  TRY(decoder.finish());
  if (decoder.output_format().bit_depth == 16) reverse_u16_byte_order(samples);
  return samples;
}

Result<Bytes> decode_file(const Bytes& bytes) {
  PngDecoder decoder = TRY(open_for_rows(bytes));
  return decode_all(decoder);
}

// One RGB pixel (10, 20, 30), with the given chunks placed before and after the image data.
Bytes rgb_pixel_png(std::vector<PngChunk> before, std::vector<PngChunk> after = {}) {
  return test::png_file(PngFileLayout{.rows = {{10, 20, 30}}, .before_data = std::move(before), .after_data = std::move(after)});
}

TEST(PngDecoder, DecodesEveryValidPngSuiteFileLikeAnIndependentDecoder) {
  auto corpus = test::corpus_dir("pngsuite");
  if (!corpus) GTEST_SKIP() << "no PngSuite corpus beside the checkout";
  for (const auto& entry : test::load_expected_pngs("pngsuite_expected.tsv")) {
    SCOPED_TRACE(entry.file);
    Bytes bytes = test::read_file(*corpus / entry.file);
    if (entry.refused) {
      EXPECT_FALSE(decode_file(bytes).has_value());
      continue;
    }
    auto decoder = open_for_rows(bytes);
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    EXPECT_EQ(decoder->header().width, entry.width);
    EXPECT_EQ(decoder->header().height, entry.height);
    EXPECT_EQ(layout_name(decoder->output_format().color_type), entry.layout);
    // The table's "u16" means 16-bit output; any other format is expected at 8 bits.
    EXPECT_EQ(decoder->output_format().bit_depth, entry.sample_format == "u16" ? 16 : 8);
    auto samples = decode_all(*decoder);
    ASSERT_TRUE(samples.has_value()) << samples.error();
    EXPECT_EQ(test::sha256_hex(*samples), entry.pixels_sha256);
  }
}

TEST(PngDecoder, HandsOverAncillaryChunksRawAndFirstOfEachKind) {
  Bytes exif = test::text_bytes("MM\0*\0\0\0\0");
  Bytes itxt = test::text_bytes("XML:com.adobe.xmp\0\0\0\0\0<x/>");
  // The duplicate cICP checks that the first is kept (9, 16). tEXt is not taken into the header,
  // and both iTXt chunks are kept in order. Unit 1 in pHYs is metres, and acTL only sets
  // animation_control.
  auto decoder = open_bytes(rgb_pixel_png({
      {"cICP", {9, 16, 0, 1}},
      {"cICP", {1, 13, 0, 1}},
      {"sRGB", {0}},
      {"gAMA", test::be32(45455)},
      {"cHRM", test::concat({test::be32(31270), test::be32(32900), test::be32(64000), test::be32(33000),
                             test::be32(30000), test::be32(60000), test::be32(15000), test::be32(6000)})},
      {"eXIf", exif},
      {"iTXt", itxt},
      {"tEXt", test::text_bytes("Title\0ignored")},
      {"iTXt", test::text_bytes("Comment\0\0\0\0\0second")},
      {"pHYs", test::concat({test::be32(2835), test::be32(3780), {1}})},
      {"acTL", test::concat({test::be32(1), test::be32(0)})},
  }));
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  const PngHeaderInfo& header = decoder->header();
  ASSERT_TRUE(header.cicp.has_value());
  EXPECT_EQ(header.cicp->color_primaries, 9);
  EXPECT_EQ(header.cicp->transfer_characteristics, 16);
  EXPECT_EQ(header.cicp->matrix_coefficients, 0);
  EXPECT_TRUE(header.cicp->full_range);
  EXPECT_TRUE(header.srgb);
  EXPECT_EQ(header.gamma, 45455u);
  ASSERT_TRUE(header.chromaticities.has_value());
  EXPECT_EQ((*header.chromaticities)[0], 31270u);
  EXPECT_EQ((*header.chromaticities)[7], 6000u);
  EXPECT_EQ(header.exif, exif);
  ASSERT_EQ(header.international_texts.size(), 2u);
  EXPECT_EQ(header.international_texts[0], itxt);
  ASSERT_TRUE(header.physical_size.has_value());
  EXPECT_EQ(header.physical_size->x_per_unit, 2835u);
  EXPECT_EQ(header.physical_size->y_per_unit, 3780u);
  EXPECT_EQ(header.physical_size->unit, kPngUnitMetre);
  EXPECT_TRUE(header.animation_control);
  EXPECT_FALSE(header.icc_profile.has_value());
}

TEST(PngDecoder, IgnoresChunksAfterTheImageData) {
  // Even after a full decode, metadata placed after the image data never reaches the header.
  auto decoder = open_for_rows(rgb_pixel_png({}, {{"eXIf", test::text_bytes("II*\0")}, {"iTXt", test::text_bytes("a\0\0\0\0\0b")}}));
  ASSERT_TRUE(decoder.has_value());
  EXPECT_TRUE(decode_all(*decoder).has_value());
  EXPECT_FALSE(decoder->header().exif.has_value());
  EXPECT_TRUE(decoder->header().international_texts.empty());
}

TEST(PngDecoder, InflatesTheIccProfileAndLeavesAnUnreadableOneOut) {
  Bytes profile(3000);
  // A repeating byte pattern, so the profile compresses to a fixed stream that can be cut or
  // edited.
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
  // "icc" plus its NUL and a compression method byte of 0, followed by the zlib stream.
  // wrong_method changes that method byte at index 4, and damaged cuts the stream's last six
  // bytes. Both still open, but without a profile.
  Bytes good = test::concat({test::text_bytes(std::string("icc\0\0", 5)), test::zlib_compress(profile)});
  auto decoder = open_bytes(rgb_pixel_png({{"iCCP", good}}));
  ASSERT_TRUE(decoder.has_value());
  EXPECT_EQ(decoder->header().icc_profile, profile);

  Bytes damaged = good;
  damaged.resize(damaged.size() - 6);
  Bytes wrong_method = good;
  wrong_method[4] = 1;
  for (const auto& [name, chunk] : {std::pair{"damaged", damaged}, std::pair{"wrong method", wrong_method}}) {
    SCOPED_TRACE(name);
    auto unreadable = open_bytes(rgb_pixel_png({{"iCCP", chunk}}));
    ASSERT_TRUE(unreadable.has_value());
    EXPECT_FALSE(unreadable->header().icc_profile.has_value());
  }
}

TEST(PngDecoder, LeavesOutAncillaryChunksOfTheWrongLength) {
  // Each chunk is a byte short of its fixed length (4, 4, 9 and 1), and all are dropped without
  // failing the open.
  auto decoder = open_bytes(rgb_pixel_png({{"cICP", {1, 13, 0}}, {"gAMA", {0, 1}}, {"pHYs", {1}}, {"sRGB", {}}}));
  ASSERT_TRUE(decoder.has_value());
  EXPECT_FALSE(decoder->header().cicp.has_value());
  EXPECT_FALSE(decoder->header().gamma.has_value());
  EXPECT_FALSE(decoder->header().physical_size.has_value());
  EXPECT_FALSE(decoder->header().srgb);
}

TEST(PngDecoder, RefusesABadCrcInAnyChunk) {
  Bytes file = rgb_pixel_png({{"tEXt", test::text_bytes("Title\0x")}});
  // The tEXt chunk starts after the signature (8) and IHDR (25); its CRC is its last 4 bytes.
  std::size_t text_crc = 8 + 25 + 8 + 7;
  // 8 + 25 is the chunk start, 8 covers its length and type, and 7 is "Title\0x", so index 48 is
  // the first CRC byte.
  file[text_crc] ^= 0xFF;
  auto decoded = decode_file(file);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().find("CRC"), std::string::npos) << decoded.error();
}

TEST(PngDecoder, ReportsATruncatedImageWithTheInputText) {
  // 64 RGB pixels make 192-byte rows. Cutting 30 bytes loses the 12-byte IEND and part of the
  // image data, so the reader runs out mid-decode.
  Bytes file = test::png_file(PngFileLayout{.width = 64, .height = 64, .rows = std::vector<Bytes>(64, Bytes(192, 7))});
  file.resize(file.size() - 30);
  auto decoded = decode_file(file);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "failed to fill whole buffer");
}

TEST(PngDecoder, RefusesAnUnknownCriticalChunk) {
  // An upper-case first letter marks a chunk critical in PNG, so an unknown one fails the open and
  // is named in the error.
  auto decoded = open_bytes(rgb_pixel_png({{"QUIB", {1, 2}}}));
  ASSERT_FALSE(decoded.has_value());
  EXPECT_NE(decoded.error().find("QUIB"), std::string::npos) << decoded.error();
}

TEST(PngDecoder, AcceptsSidesBeyondTheLibraryDefaultLimit) {
  // 1,000,001 pixels wide, 1 bit deep: the library would refuse it by default.
  std::uint32_t width = 1000001;
  // 125001 bytes of 0xAA alternate 1 and 0 bits. Gray output gives one byte per pixel, so
  // row_bytes equals the width, and the first two pixels come out as 255 and 0.
  Bytes row((width + 7) / 8, 0xAA);
  auto decoder = open_for_rows(test::png_file(PngFileLayout{.width = width, .height = 1, .bit_depth = 1, .color_type = 0, .rows = {row}}));
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  EXPECT_EQ(decoder->row_bytes(), width);
  auto samples = decode_all(*decoder);
  ASSERT_TRUE(samples.has_value()) << samples.error();
  EXPECT_EQ((*samples)[0], 255);
  EXPECT_EQ((*samples)[1], 0);
}

TEST(PngDecoder, KeepsItsMemoryWithinTheLimit) {
  // A 4000-pixel RGB row needs two 12 KB row buffers besides the inflate state.
  Bytes file = test::png_file(PngFileLayout{.width = 4000, .height = 2, .rows = std::vector<Bytes>(2, Bytes(12000, 1))});
  // 200000 bytes covers both row buffers; 20000 does not cover the two 12000-byte rows.
  auto ample = open_for_rows(file, 200000);
  ASSERT_TRUE(ample.has_value());
  EXPECT_TRUE(decode_all(*ample).has_value());
  // A lambda that returns Result so that TRY can be used outside a Result-returning function.
  auto decoded = [&]() -> Result<Bytes> {
    PngDecoder decoder = TRY(open_for_rows(file, 20000));
    return decode_all(decoder);
  }();
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(), "The PNG decoder exceeds the codec budget");
}

TEST(PngDecoder, ReadsTheHeaderOfAnyWidthWithoutTakingRowMemory) {
  // The rows of a 2^31 - 1 pixel wide RGBA16 picture would need 16 GiB; the header alone
  // fits a small budget, and the output start is refused by the budget.
  Bytes file = test::png_file(PngFileLayout{.width = 0x7FFFFFFF, .height = 1, .bit_depth = 16, .color_type = 6, .rows = {}});
  // A 1 MiB budget is enough for open, which takes no row memory.
  auto decoder = open_bytes(file, 1 << 20);
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  EXPECT_EQ(decoder->header().width, 0x7FFFFFFFu);
  EXPECT_EQ(decoder->start_output().error(), "The PNG decoder exceeds the codec budget");
}

}  // namespace
}  // namespace quib::png_decoder_test
