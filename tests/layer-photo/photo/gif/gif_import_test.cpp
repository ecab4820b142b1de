#include "layer-photo/photo/gif/gif_io.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/gif/gif_decoder.h"
#include "layer-photo/photo/gif/gif_prescan.h"
#include "tests/layer-photo/photo/expected_imports.h"
#include "tests/support/byte_builders.h"
#include "tests/support/hostile_header.h"
#include "tests/support/run_reader.h"

namespace quib::gif_import_test {
namespace {

using test::Bytes;
using test::ExpectedImport;

Result<PhotoImport> import_bytes(const Bytes& file, const ImportLimits& limits = test::kAmpleLimits) {
  return test::import_with(import_gif, file, limits);
}

Bytes fixture(const std::string& name) { return test::read_file(test::fixture_path("gif/" + name)); }

// Where the blocks start: after the logical screen descriptor and the global colour table.
std::size_t blocks_start(const Bytes& gif) {
  std::uint8_t packed = gif.at(10);
  return 13 + ((packed & 0x80) ? std::size_t{3} << ((packed & 7) + 1) : 0);
}

// An application extension whose sub-blocks carry `length` bytes.
Bytes application_extension(std::string_view identifier, std::size_t length) {
  Bytes extension = test::concat({{0x21, 0xFF, 11}, test::text_bytes(identifier)});
  for (std::size_t left = length; left > 0;) {
    std::size_t size = std::min<std::size_t>(left, 255);
    extension.push_back(static_cast<std::uint8_t>(size));
    extension.insert(extension.end(), size, 0x41);
    left -= size;
  }
  extension.push_back(0);
  return extension;
}

Bytes with_blocks_before(const Bytes& gif, const Bytes& blocks) {
  Bytes out = gif;
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(blocks_start(gif)), blocks.begin(), blocks.end());
  return out;
}

Bytes with_screen(Bytes gif, std::uint16_t width, std::uint16_t height) {
  Bytes size = test::concat({test::le16(width), test::le16(height)});
  std::ranges::copy(size, gif.begin() + 6);
  return gif;
}

class GifFixture : public ::testing::TestWithParam<ExpectedImport> {};

// Every fixture imports as ImageMagick decodes its first frame, placed on the logical screen,
// or is refused with its text, by the importer and by the reader.
TEST_P(GifFixture, ImportsAsExpected) { test::expect_fixture_imported("gif", GetParam(), import_gif); }

INSTANTIATE_TEST_SUITE_P(Fixtures, GifFixture, ::testing::ValuesIn(test::load_expected_imports("gif")),
                         test::expected_import_name);

TEST(ImportGif, IsDescribedByPhotoInspect) {
  test::expect_fixtures_inspected("gif", {"two_frames.gif", "frame_with_transparency.gif"});
}

TEST(ImportGif, RefusesABadSignatureInThePrescan) {
  Bytes file = fixture("one_frame.gif");
  file[4] = '8';
  EXPECT_EQ(import_bytes(file).error(), kInvalidGifSignature);
}

// A 2 x 1 frame over a two-entry palette whose pixels are indices 1 and 3: the index beyond
// the palette is transparent black.
TEST(ImportGif, GivesAnIndexBeyondThePaletteTransparentBlack) {
  Bytes file = test::concat({test::text_bytes("GIF89a"), test::le16(2), test::le16(1), {0x80, 0, 0},
                             {10, 20, 30, 40, 50, 60},
                             {0x2C}, test::le16(0), test::le16(0), test::le16(2), test::le16(1), {0},
                             // LZW, 3-bit codes from the least significant bit: clear, 1, 3, end.
                             {2, 2, 0xCC, 0x0A, 0},
                             {0x3B}});
  Result<PhotoImport> imported = import_bytes(file);
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(test::source_samples(imported->decoded_source), (Bytes{40, 50, 60, 255, 0, 0, 0, 0}));
}

// The ICC extension may carry 16 MiB; one byte more is refused before the decoder gathers it.
TEST(ImportGif, BoundsTheIccExtensionTo16MiB) {
  Bytes file = with_blocks_before(fixture("one_frame.gif"), application_extension("ICCRGBG1012", 16777217));
  EXPECT_EQ(import_bytes(file).error(), kGifMetadataOverBudget);
}

// The reader never gets here with an empty budget (the stream refuses the file first), so the
// decoder checks it itself.
TEST(ImportGif, RefusesAnEmptyCodecBudgetInTheDecoder) {
  Result<ImageStream> stream = ImageStream::open(test::memory_reader(fixture("one_frame.gif")), test::kAmpleLimits);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  EXPECT_EQ(GifDecoder::open(std::move(*stream), 0).error(), kGifCodecBudgetEmpty);
}

// A small file whose logical screen is far beyond what the frame covers is refused by the
// canvas budget before the canvas is taken. A GIF side holds 16 bits.
TEST(ImportGif, RefusesAHostileHeaderWithoutTakingItsMemory) {
  const std::vector<std::string> arguments{"1000000000", "3000000000", "131072"};
  Bytes file = fixture("one_frame.gif");
  const test::HostileHeader cases[] = {
      {"side_65535", with_screen(file, 65535, 65535), arguments, "The decoded image exceeds the codec budget"},
      {"side_65500", with_screen(file, 65500, 65500), arguments, "The decoded image exceeds the codec budget"},
      {"side_65535_limit_4096", with_screen(file, 65535, 17), {"1000000000", "3000000000", "4096"},
       "This image exceeds the dimension limit"},
  };
  for (const test::HostileHeader& hostile : cases) test::expect_refused_within_peak(hostile);
}

// Each fixture that imports, cut short and with single bits flipped: the pre-scan walks to the
// trailer, so every cut copy is refused.
TEST(ImportGif, RefusesDamagedCopiesCleanlyOrImportsThem) {
  test::sweep_accepted_fixtures("gif");
}

}  // namespace
}  // namespace quib::gif_import_test
