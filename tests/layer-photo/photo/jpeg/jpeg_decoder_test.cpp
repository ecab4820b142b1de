/*
 * Tests JpegDecoder on fixture JPEG files, some patched in place: frame_header_at finds the first
 * SOF0 to SOF2 segment, with_frame rewrites its precision and size, and other tests overwrite
 * single bytes. open scans the markers and passes the frame found, with the whole file and a
 * memory limit, to JpegDecoder::open; prepare_output must then be given a budget before
 * decompress. Cases cover the colour encoding reported, memory counted before decoding,
 * gray-to-RGB output, silenced warnings, the library's error text, the pixel limit and
 * jpeg_open_with_budget's budget.
 */
#include "layer-photo/photo/jpeg/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-photo/photo/jpeg/jpeg_budget.h"
#include "tests/support/byte_builders.h"
#include "tests/support/run_reader.h"

namespace quib::jpeg_decoder_test {
namespace {

using test::Bytes;

// 2^28 bytes, far more than any fixture needs.
constexpr std::uint64_t kAmpleMemory = 1 << 28;

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("jpeg/" + name)); }

Result<JpegDecoder> open(const Bytes& file, std::uint64_t memory = kAmpleMemory) {
  JpegMarkerScan scan = scan_jpeg_markers(file).value();
  return JpegDecoder::open(file, scan.frame, memory);
}

// Where the first frame header's payload starts.
std::size_t frame_header_at(const Bytes& file) {
  // Steps from segment to segment after SOI by each big-endian length, which counts itself but not
  // FF and the marker, hence 2 +; the payload begins 4 bytes in. The walk relies on the frame
  // header coming before any scan, since entropy-coded data has no length to skip by.
  for (std::size_t at = 2; at + 4 < file.size();) {
    std::uint8_t marker = file[at + 1];
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) return at + 4;
    at += 2 + (file[at + 2] << 8 | file[at + 3]);
  }
  throw std::runtime_error("no frame header");
}

Bytes with_frame(Bytes file, std::uint8_t precision, std::uint16_t height, std::uint16_t width) {
  std::size_t at = frame_header_at(file);
  // The frame payload starts with the precision byte, then the height and width as big-endian
  // 16-bit values.
  file[at] = precision;
  file[at + 1] = static_cast<std::uint8_t>(height >> 8);
  file[at + 2] = static_cast<std::uint8_t>(height);
  file[at + 3] = static_cast<std::uint8_t>(width >> 8);
  file[at + 4] = static_cast<std::uint8_t>(width);
  return file;
}

TEST(JpegDecoder, ReportsTheSourceColourEncoding) {
  struct Case {
    std::string file;
    JpegColorEncoding encoding;
  };
  for (const Case& c : std::vector<Case>{{"gray.jpg", JpegColorEncoding::Gray},
                                         {"ycc420.jpg", JpegColorEncoding::YCbCr},
                                         {"ycc444_rgb.jpg", JpegColorEncoding::Rgb},
                                         {"cmyk.jpg", JpegColorEncoding::Cmyk},
                                         {"ycck.jpg", JpegColorEncoding::Ycck}}) {
    SCOPED_TRACE(c.file);
    Result<JpegDecoder> decoder = open(fixture(c.file));
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    EXPECT_EQ(decoder->color_encoding(), c.encoding);
    EXPECT_EQ(decoder->precision(), 8);
  }
}

TEST(JpegDecoder, CountsThePictureAndTheCoefficientsOfEveryBlockBeforeTakingThem) {
  // 300 × 20 in 4:2:0: 18,000 RGB bytes. A progressive image also keeps its coefficients:
  // luma 38 × 4 blocks (rounded up to its sampling factors 2 × 2), each chroma plane
  // 19 × 2 blocks, 128 bytes a block.
  struct Case {
    std::string file;
    std::uint64_t taken;
  };
  // For the progressive file, (152 + 76) × 128 = 29184 coefficient bytes, so 47184 bytes in all.
  for (const Case& c : std::vector<Case>{{"ycc420.jpg", 18000}, {"progressive.jpg", 18000 + (152 + 2 * 38) * 128}}) {
    SCOPED_TRACE(c.file);
    Bytes file = fixture(c.file);
    Result<JpegDecoder> refused = open(file);
    ASSERT_TRUE(refused.has_value());
    // One byte short of the need is refused, with both amounts in the message; exactly the need is
    // accepted and returned.
    EXPECT_EQ(refused->prepare_output(JpegOutputEncoding::Rgb, c.taken - 1).error(),
              "decoding needs " + std::to_string(c.taken) + " bytes, " + std::to_string(c.taken - 1) + " are left");
    Result<JpegDecoder> decoder = open(file, c.taken);
    ASSERT_TRUE(decoder.has_value());
    EXPECT_EQ(decoder->prepare_output(JpegOutputEncoding::Rgb, c.taken).value(), c.taken);
    // 300 pixels × 3 bytes per pixel = 900.
    EXPECT_EQ(decoder->row_bytes(), 900u);
    Result<UninitializedBytes> picture = decoder->decompress();
    ASSERT_TRUE(picture.has_value()) << picture.error();
    EXPECT_EQ(picture->size(), 18000u);
  }
}

TEST(JpegDecoder, DecodesGrayAsRgbWhenAsked) {
  Result<JpegDecoder> decoder = open(fixture("gray.jpg"));
  ASSERT_TRUE(decoder.has_value());
  ASSERT_TRUE(decoder->prepare_output(JpegOutputEncoding::Rgb, kAmpleMemory).has_value());
  UninitializedBytes rgb = decoder->decompress().value();
  Result<JpegDecoder> gray_decoder = open(fixture("gray.jpg"));
  ASSERT_TRUE(gray_decoder->prepare_output(JpegOutputEncoding::Gray, kAmpleMemory).has_value());
  UninitializedBytes gray = gray_decoder->decompress().value();
  ASSERT_EQ(rgb.size(), 3 * gray.size());
  // Each gray sample must appear unchanged in all three RGB channels.
  for (std::size_t i = 0; i < gray.size(); ++i)
    ASSERT_TRUE(rgb[3 * i] == gray[i] && rgb[3 * i + 1] == gray[i] && rgb[3 * i + 2] == gray[i]) << i;
}

TEST(JpegDecoder, KeepsWarningsToItselfAndDecodesOn) {
  Bytes file = fixture("ycc420.jpg");
  // Bytes in the middle of the entropy-coded data: the decoder warns of corrupt data.
  for (std::size_t at = file.size() / 2; at < file.size() / 2 + 40; ++at)
    if (file[at] != 0xFF && file[at - 1] != 0xFF) file[at] = 0x00;
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  // Both streams are captured before open, so a warning printed at open, prepare_output or
  // decompress would show; both must stay empty while decompression still succeeds.
  Result<JpegDecoder> decoder = open(file);
  ASSERT_TRUE(decoder.has_value());
  ASSERT_TRUE(decoder->prepare_output(JpegOutputEncoding::Rgb, kAmpleMemory).has_value());
  EXPECT_TRUE(decoder->decompress().has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(JpegDecoder, GivesTheLibrarysOwnErrorText) {
  Bytes lossless = fixture("gray.jpg");
  // The SOF marker byte sits 3 bytes before the payload, ahead of the two length bytes; setting it
  // to 0xC3 makes the frame lossless, which the library refuses with its own text.
  lossless[frame_header_at(lossless) - 3] = 0xC3;
  EXPECT_EQ(open(lossless).error(), "Unsupported JPEG process: SOF type 0xc3");
  Bytes no_components = fixture("gray.jpg");
  // Payload byte 5, after precision (1), height (2) and width (2), is the component count; zero
  // must fail, with the text left unchecked.
  no_components[frame_header_at(no_components) + 5] = 0;
  EXPECT_FALSE(open(no_components).has_value());
}

TEST(JpegDecoder, RefusesMoreThan2147483647Pixels) {
  Bytes eight_bit = fixture("gray.jpg");
  struct Case {
    std::string name;
    Bytes file;
    bool refused;
  };
  // 65500 × 32786 = 2147483000 and 65500 × 32787 = 2147548500; 65535 × 32768 = 2147450880 and
  // 65535 × 32769 = 2147516415. Each pair straddles 2147483647 at one of the two precisions.
  std::vector<Case> cases = {
      {"65500 × 32786 in 8 bits", with_frame(eight_bit, 8, 32786, 65500), false},
      {"65500 × 32787 in 8 bits", with_frame(eight_bit, 8, 32787, 65500), true},
      {"65535 × 32768 in 12 bits", with_frame(eight_bit, 12, 32768, 65535), false},
      {"65535 × 32769 in 12 bits", with_frame(eight_bit, 12, 32769, 65535), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegDecoder> decoder = open(c.file);
    if (c.refused) {
      EXPECT_EQ(decoder.error(), "JPEG image exceeds 2147483647 pixels");
    } else {
      EXPECT_TRUE(decoder.has_value()) << decoder.error();
    }
  }
}

TEST(JpegDecoder, ReportsPrecisionAndSizeOfAnImageItCannotDecode) {
  // A 12-bit frame still opens and reports the precision, width and height written by with_frame.
  Result<JpegDecoder> decoder = open(with_frame(fixture("gray.jpg"), 12, 300, 400));
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  EXPECT_EQ(decoder->precision(), 12);
  EXPECT_EQ(decoder->width(), 400u);
  EXPECT_EQ(decoder->height(), 300u);
}

TEST(JpegOpenWithBudget, NeedsTheFileThreeTimesItsSegmentsAnd2MiB) {
  Bytes file = fixture("gray.jpg");
  // cjpeg writes one JFIF segment of 14 payload bytes.
  std::uint64_t need = file.size() + 3 * 14 + 2097152;
  EXPECT_EQ(jpeg_open_with_budget(file, file.size(), need - 1).error(), kJpegOverCodecBudget);
  Result<BudgetedJpegDecoder> opened = jpeg_open_with_budget(file, file.size(), need + 5);
  ASSERT_TRUE(opened.has_value());
  // With need + 5 granted, exactly 5 bytes are left over.
  EXPECT_EQ(opened->remaining, 5u);
  // The file size given counts, not the image's own length.
  EXPECT_EQ(jpeg_open_with_budget(file, file.size() + 1, need).error(), kJpegOverCodecBudget);
  // jpeg_budget_error puts the budget message, a colon and a space before the decoder's text.
  EXPECT_EQ(jpeg_budget_error("decoder text"), std::string(kJpegOverCodecBudget) + ": decoder text");
}

}  // namespace
}  // namespace quib::jpeg_decoder_test
