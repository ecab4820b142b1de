/*
 * Checks the YUV-to-RGB conversion against reference pictures that avifdec decoded from the same
 * AVIF fixtures. primary_item parses each fixture's container and takes the primary item's
 * properties, its colour code points, and its AV1 configuration OBUs joined to its payload. The
 * first test compares these with the fixture's listed size, depth and matrix, and with its stored
 * .obu file. The second test converts the fixture's YUV planes row by row with yuv_row_to_rgb. It
 * measures the largest and mean absolute difference from reference_rgb, which reads the matching
 * PNG and brings its samples to the fixture's depth.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "layer-photo/photo/heif/container/heif_top_level.h"
#include "layer-photo/photo/heif/container/item_data.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"
#include "layer-photo/photo/png/png_decoder.h"
#include "tests/support/memory_file.h"
#include "tests/layer-photo/photo/heif/avif_fixtures.h"
#include "tests/layer-photo/photo/heif/yuv/yuv_test_images.h"
#include "tests/support/run_reader.h"

namespace quib::conversion_fixtures_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ConversionFixture;
using test::conversion_fixtures;
using test::planes_image;

// A budget of 2^30 bytes (1 GiB) is given to every parse, read and decode here, so budget checks
// are not what these comparisons exercise.
constexpr std::uint64_t kAmpleBudget = std::uint64_t{1} << 30;

// avifdec's picture: red, green and blue of every pixel at the fixture's depth.
std::vector<std::uint16_t> reference_rgb(const ConversionFixture& fixture) {
  const Bytes file = test::read_file(test::fixture_path("avif/" + fixture.name + ".png"));
  PngDecoder decoder =
      PngDecoder::open(BufferedReader(std::make_unique<MemoryFile>(file)), kAmpleBudget).value();
  // start_output reports the stored colour type and bit depth, which decide below how many bytes
  // each sample takes and how many channels each pixel has.
  const PngOutputFormat format = decoder.start_output().value();
  // Only RGBA and RGB get their own channel counts; any other colour type is read as one grey
  // channel that stands for red, green and blue alike.
  const std::size_t channels = format.color_type == kPngRgba  ? 4
                               : format.color_type == kPngRgb ? 3
                                                              : 1;
  const std::size_t sample_bytes = format.bit_depth == 16 ? 2 : 1;
  // The largest code value at the fixture's depth, for example 1023 at 10 bits; 16-bit samples are
  // rescaled onto 0 to this value.
  const std::uint32_t maximum = (1u << fixture.depth) - 1;
  std::vector<std::uint16_t> rgb;
  // One row buffer of the decoder's row size, reused for every image row in top-to-bottom order.
  Bytes row(decoder.row_bytes());
  for (std::uint32_t y = 0; y < fixture.height; ++y) {
    EXPECT_TRUE(decoder.read_row(row).has_value());
    for (std::uint32_t x = 0; x < fixture.width; ++x) {
      for (std::size_t c = 0; c < 3; ++c) {
        // Byte offset of channel c of pixel x: for RGBA at 16 bits, x = 2 and c = 1 give (8 + 1) ×
        // 2 = 18, and a grey PNG always uses the pixel's single sample.
        const std::size_t at = (x * channels + (channels == 1 ? 0 : c)) * sample_bytes;
        // The first byte is the whole sample at 8 bits; at 16 bits it is replaced by the
        // big-endian pair rescaled, so at depth 10 the bytes 0x80 0x20 (32800) become round(32800
        // × 1023 / 65535) = 512.
        std::uint32_t value = row[at];
        // avifdec -d 16 widened the samples to 16 bits; bring them back to the depth.
        if (sample_bytes == 2)
          value = static_cast<std::uint32_t>(
              std::lround((row[at] << 8 | row[at + 1]) * double(maximum) / 65535.0));
        // Stored red, green, blue per pixel, row after row, so channel c of pixel (x, y) sits at
        // (y × width + x) × 3 + c, the index the comparison uses.
        rgb.push_back(static_cast<std::uint16_t>(value));
      }
    }
  }
  return rgb;
}

// The fixture's primary item: its code points, and its configuration OBUs and payload.
struct PrimaryItem {
  ColorCodePoints code_points;
  Bytes obu_stream;
  ItemProperties properties;
};

PrimaryItem primary_item(const ConversionFixture& fixture) {
  const Bytes& file = test::avif_fixture(fixture.name + ".avif");
  const HeifContainer container = parse_heif_top_level(file, kAmpleBudget, CancelFlag()).value();
  PrimaryItem item;
  item.properties = item_properties(container, *container.primary_item).value();
  item.code_points = item.properties.nclx.value();
  // Skips the four fixed bytes that lead the AV1 configuration record, so only its configuration
  // OBUs are kept.
  const auto config = item.properties.av1_config.value().subspan(4);
  const ItemData payload = read_item_data(container, *container.primary_item, kAmpleBudget).value();
  // Configuration OBUs go first and the item payload after them, the order the stored .obu file is
  // compared in.
  item.obu_stream.assign(config.begin(), config.end());
  item.obu_stream.insert(item.obu_stream.end(), payload.bytes().begin(), payload.bytes().end());
  return item;
}

TEST(ConversionFixtures, TheParserFindsTheItemTheScriptDecoded) {
  for (const ConversionFixture& fixture : conversion_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const PrimaryItem item = primary_item(fixture);
    // Every fixture shares the first two code points; only the matrix and range vary from fixture
    // to fixture.
    EXPECT_EQ(item.code_points, (ColorCodePoints{1, 13, fixture.matrix, fixture.full_range}));
    EXPECT_EQ(item.properties.spatial_extent->width, fixture.width);
    EXPECT_EQ(item.properties.spatial_extent->height, fixture.height);
    EXPECT_EQ(item.properties.pixel_info->bits_per_channel, fixture.depth);
    EXPECT_EQ(item.obu_stream,
              test::read_file(test::fixture_path("avif/" + fixture.name + ".obu")));
  }
}

TEST(ConversionFixtures, MatchTheIndependentDecoderWithinItsRounding) {
  for (const ConversionFixture& fixture : conversion_fixtures()) {
    SCOPED_TRACE(fixture.name);
    const YuvImage image = planes_image(fixture);
    const YuvConversion conversion =
        yuv_matrix_coefficients(primary_item(fixture).code_points, fixture.layout).value();
    const std::vector<std::uint16_t> expected = reference_rgb(fixture);
    std::vector<RgbSamples> row(fixture.width);
    int largest = 0;
    double total = 0;
    for (std::uint32_t y = 0; y < fixture.height; ++y) {
      // Converts the whole row from column 0 at the fixture's own depth, so the output compares
      // directly with reference_rgb without rescaling.
      yuv_row_to_rgb(conversion, image, y, 0, fixture.depth, row);
      for (std::uint32_t x = 0; x < fixture.width; ++x) {
        for (std::size_t c = 0; c < 3; ++c) {
          const int difference =
              std::abs(int(row[x][c]) - int(expected[(y * fixture.width + x) * 3 + c]));
          largest = std::max(largest, difference);
          total += difference;
        }
      }
    }
    // The mean is taken over every channel of every pixel, so it is width × height × 3 samples.
    const double mean = total / (3.0 * fixture.width * fixture.height);
    // The identity and YCgCo matrices leave nothing to round differently at 8 bits; at 10 and
    // 12 bits avifdec's values pass through 16 bits and back.
    const bool exact = (fixture.matrix == 0 || fixture.matrix == 8) && fixture.depth == 8;
    // Identity and YCgCo at 8 bits must match exactly, other 8-bit matrices may be off by 3, and
    // 10 or 12 bits by 1; the mean must stay at or under half a step in every case.
    const int tolerance = exact ? 0 : fixture.depth == 8 ? 3 : 1;
    EXPECT_LE(largest, tolerance);
    EXPECT_LE(mean, 0.5);
    // Writes each fixture's largest and mean difference into the test's recorded properties, so
    // the margins show in the report even when the test passes.
    RecordProperty(fixture.name,
                   (::testing::Message() << "max " << largest << " mean " << mean).GetString());
  }
}

}  // namespace
}  // namespace quib::conversion_fixtures_test
