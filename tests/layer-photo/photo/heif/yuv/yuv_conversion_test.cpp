/*
 * Checks the YUV conversion rules one at a time: how matrix code points become weights or are
 * refused, how depth and range set the normalisation, how subsampled chroma is interpolated at
 * each siting, and how a pixel or a row becomes RGB. Pictures come from yuv_test_image with
 * lambdas giving each sample, and yuv_matrix_coefficients must succeed before any sample is
 * converted. The row converter is compared bit for bit with the per-pixel one over every layout,
 * depth, siting, matrix and output depth. Death tests show that a pixel outside the image or an
 * unknown siting stops the process.
 */
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"
#include "tests/layer-photo/photo/heif/yuv/yuv_test_images.h"

namespace quib::yuv_conversion_test {
namespace {

using test::yuv_test_image;

// Fixes the first two code points at 1 and 13, so each test varies only the matrix and the range.
ColorCodePoints code_points(std::uint16_t matrix, bool full_range) {
  return {1, 13, matrix, full_range};
}

// A 1 × 1 picture of one 4:4:4 sample.
YuvImage single_pixel(std::uint16_t y, std::uint16_t cb, std::uint16_t cr, std::uint8_t depth = 8,
                      ChromaLayout layout = ChromaLayout::Yuv444) {
  // The chroma lambdas ignore their coordinates; with a Monochrome layout yuv_test_image stores
  // zero chroma whatever cb and cr are.
  return yuv_test_image(
      1, 1, layout, depth, ChromaSamplePosition::Center, [=](auto, auto) { return y; },
      [=](auto, auto) { return cb; }, [=](auto, auto) { return cr; });
}

TEST(YuvSampleToRgb, ConvertsTheKnownSamples) {
  // Expected colours include alpha as the depth's maximum. For limited identity, G comes from Y =
  // 16 (0), B from Cb = 235 (255), and R from Cr = 126, (126 − 16) / 219 × 255 ≈ 128.1, so 128.
  // The 10-bit grey case gives (502 − 64) / 876 × 1023 = 511.5, which rounds up to 512.
  const struct {
    const char* name;
    std::uint16_t matrix;
    bool full_range;
    std::uint8_t depth;
    std::uint16_t y, cb, cr;
    RgbSamples rgb;
    // Every case but the monochrome one keeps 4:4:4, so chroma is read at the pixel itself.
    ChromaLayout layout = ChromaLayout::Yuv444;
  } cases[] = {
      {"limited black", 6, false, 8, 16, 128, 128, {0, 0, 0, 255}},
      {"limited white", 6, false, 8, 235, 128, 128, {255, 255, 255, 255}},
      {"limited above white", 6, false, 8, 240, 128, 128, {255, 255, 255, 255}},
      {"limited below black", 1, false, 8, 4, 128, 128, {0, 0, 0, 255}},
      {"full BT.601 red", 6, true, 8, 128, 128, 255, {255, 37, 128, 255}},
      {"unspecified is BT.601", 2, true, 8, 128, 128, 255, {255, 37, 128, 255}},
      {"10-bit limited black", 9, false, 10, 64, 512, 512, {0, 0, 0, 1023}},
      {"10-bit limited white", 9, false, 10, 940, 512, 512, {1023, 1023, 1023, 1023}},
      {"10-bit limited grey rounds half up", 9, false, 10, 502, 512, 512, {512, 512, 512, 1023}},
      {"12-bit full white", 1, true, 12, 4095, 2048, 2048, {4095, 4095, 4095, 4095}},
      {"identity is GBR", 0, true, 8, 10, 20, 30, {30, 10, 20, 255}},
      {"limited identity", 0, false, 8, 16, 235, 126, {128, 0, 255, 255}},
      {"YCgCo", 8, true, 8, 100, 150, 128, {78, 122, 78, 255}},
      {"monochrome ignores chroma",
       1,
       true,
       8,
       77,
       0,
       255,
       {77, 77, 77, 255},
       ChromaLayout::Monochrome},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const YuvImage image = single_pixel(c.y, c.cb, c.cr, c.depth, c.layout);
    const YuvConversion conversion =
        yuv_matrix_coefficients(code_points(c.matrix, c.full_range), c.layout).value();
    // The same-depth form writes RGB at the image's own depth, so 10-bit input gives values up to
    // 1023.
    EXPECT_EQ(yuv_sample_to_rgb_same_depth(conversion, image, 0, 0), c.rgb);
  }
}

TEST(YuvSampleToRgb, WidensToAnyOutputDepth) {
  const YuvConversion conversion =
      yuv_matrix_coefficients(code_points(1, true), ChromaLayout::Yuv444).value();
  // Full-range 8-bit white with centred chroma is 1.0 in every channel, so at 16 bits each channel
  // and alpha become 65535.
  const YuvImage image = single_pixel(255, 128, 128);
  EXPECT_EQ(yuv_sample_to_rgb(conversion, image, 0, 0, 16),
            (RgbSamples{65535, 65535, 65535, 65535}));
  const YuvImage ten = single_pixel(512, 512, 512, 10);
  // 512 / 1023 of 65535, rounded.
  EXPECT_EQ(yuv_sample_to_rgb(conversion, ten, 0, 0, 16)[1], 32800);
}

// Identity (0) and YCgCo (8) carry zero weights because they use no luma weighting. Code 3 and
// every code from 10 up that is listed must be refused.
TEST(YuvMatrixCoefficients, WeightsAndRefusals) {
  const struct {
    std::uint16_t code;
    float kr, kb;
  } weights[] = {{1, 0.2126f, 0.0722f}, {2, 0.299f, 0.114f}, {4, 0.30f, 0.11f},
                 {5, 0.299f, 0.114f},   {6, 0.299f, 0.114f}, {7, 0.212f, 0.087f},
                 {9, 0.2627f, 0.0593f}, {0, 0, 0},           {8, 0, 0}};
  for (const auto& w : weights) {
    const YuvConversion conversion =
        yuv_matrix_coefficients(code_points(w.code, true), ChromaLayout::Yuv444).value();
    // Exact float equality: the weights must be these very float literals, not values computed to
    // nearby precision.
    EXPECT_EQ(conversion.kr, w.kr) << w.code;
    EXPECT_EQ(conversion.kb, w.kb) << w.code;
  }
  for (std::uint16_t code : {3, 10, 11, 12, 13, 14, 15, 255})
    EXPECT_EQ(yuv_matrix_coefficients(code_points(code, true), ChromaLayout::Yuv444).error(),
              kUnsupportedAvifYuvMatrix)
        << code;
  // Identity is refused with 4:2:0 and 4:2:2 chroma but accepted for monochrome, and limited-range
  // YCgCo is refused with 4:2:0.
  for (ChromaLayout layout : {ChromaLayout::Yuv420, ChromaLayout::Yuv422})
    EXPECT_EQ(yuv_matrix_coefficients(code_points(0, true), layout).error(),
              kUnsupportedAvifYuvMatrix);
  EXPECT_TRUE(yuv_matrix_coefficients(code_points(0, true), ChromaLayout::Monochrome).has_value());
  EXPECT_EQ(yuv_matrix_coefficients(code_points(8, false), ChromaLayout::Yuv420).error(),
            kUnsupportedAvifYuvMatrix);
}

// Limited 8-bit range is 16 to 235 for luma (scale 219) and centre 128 with scale 224 for chroma.
// Both grow by 2^(depth − 8), giving 64, 876, 512 and 896 at 10 bits. Full range uses offset 0 and
// scale 2^depth − 1, and identity gives chroma the luma offset and scale.
TEST(YuvNormalisation, OffsetsAndScalesByDepthAndRange) {
  const struct {
    bool full_range;
    std::uint8_t depth;
    bool identity;
    YuvNormalisation expected;
  } cases[] = {
      {false, 8, false, {16, 219, 128, 224}},      {false, 10, false, {64, 876, 512, 896}},
      {false, 12, false, {256, 3504, 2048, 3584}}, {true, 8, false, {0, 255, 128, 255}},
      {true, 10, false, {0, 1023, 512, 1023}},     {false, 10, true, {64, 876, 64, 876}},
      {true, 12, true, {0, 4095, 0, 4095}},
  };
  for (const auto& c : cases) {
    const YuvNormalisation n = yuv_normalisation(c.full_range, c.depth, c.identity);
    EXPECT_EQ(n.luma_offset, c.expected.luma_offset);
    EXPECT_EQ(n.luma_scale, c.expected.luma_scale);
    EXPECT_EQ(n.chroma_offset, c.expected.chroma_offset);
    EXPECT_EQ(n.chroma_scale, c.expected.chroma_scale);
  }
}

// Normalisation that leaves samples as they are, so a chroma ramp reads as numbers.
constexpr YuvNormalisation kRaw{0.0f, 1.0f, 0.0f, 1.0f};

// Chroma that rises by 16 a column and 64 a row: a plane the interpolation must reproduce.
std::uint16_t ramp(std::uint32_t cx, std::uint32_t cy) {
  return static_cast<std::uint16_t>(1000 + 16 * cx + 64 * cy);
}

// Each siting is the chroma sample's offset in luma pixels: 0 for left-sited columns and 0.5 for
// centred ones, and 0, 0.5 or 1 down the rows for top, middle and bottom.
TEST(InterpolateChroma, ALinearRampComesBackAtEachSiting) {
  const struct {
    ChromaSamplePosition position;
    float x_offset, y_offset;
  } sitings[] = {
      {ChromaSamplePosition::Left, 0.0f, 0.5f},       {ChromaSamplePosition::Center, 0.5f, 0.5f},
      {ChromaSamplePosition::TopLeft, 0.0f, 0.0f},    {ChromaSamplePosition::Top, 0.5f, 0.0f},
      {ChromaSamplePosition::BottomLeft, 0.0f, 1.0f}, {ChromaSamplePosition::Bottom, 0.5f, 1.0f},
  };
  const std::uint32_t width = 9;
  const std::uint32_t height = 7;
  for (ChromaLayout layout : {ChromaLayout::Yuv420, ChromaLayout::Yuv422, ChromaLayout::Yuv444}) {
    const bool horizontal = layout != ChromaLayout::Yuv444;
    const bool vertical = layout == ChromaLayout::Yuv420;
    // A 9 × 7 picture has 5 chroma columns and 4 chroma rows when halved, rounding up; otherwise
    // chroma matches luma.
    const float chroma_width = horizontal ? 5.0f : 9.0f;
    const float chroma_height = vertical ? 4.0f : 7.0f;
    for (const auto& siting : sitings) {
      SCOPED_TRACE(::testing::Message()
                   << "layout " << int(layout) << " siting " << int(siting.position));
      const YuvImage image = yuv_test_image(
          width, height, layout, 8, siting.position, [](auto, auto) { return 0; }, ramp,
          [](auto cx, auto cy) { return ramp(cy, cx); });
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
          // Where this luma sample lies in chroma units, held inside the chroma plane.
          const float u =
              std::clamp(horizontal ? (x - siting.x_offset) / 2 : float(x), 0.0f, chroma_width - 1);
          const float v =
              std::clamp(vertical ? (y - siting.y_offset) / 2 : float(y), 0.0f, chroma_height - 1);
          // EXPECT_FLOAT_EQ allows a few units in the last place, since the interpolation weights
          // need not reproduce the ramp bit for bit.
          EXPECT_FLOAT_EQ(interpolate_chroma(image, x, y, ChromaChannel::Cb, kRaw),
                          1000 + 16 * u + 64 * v)
              << x << "," << y;
          EXPECT_FLOAT_EQ(interpolate_chroma(image, x, y, ChromaChannel::Cr, kRaw),
                          1000 + 64 * u + 16 * v)
              << x << "," << y;
        }
      }
    }
  }
}

// A 4:4:4 centre-sited pixel must return its own Cr exactly, normalised; at limited 12 bits that
// is (cr − 2048) / 3584.
TEST(InterpolateChroma, CentreOn444IsTheSampleItself) {
  std::mt19937 random(7);
  const YuvImage image = yuv_test_image(
      16, 16, ChromaLayout::Yuv444, 12, ChromaSamplePosition::Center, [](auto, auto) { return 0; },
      [&](auto, auto) { return std::uint16_t(random() % 4096); },
      [&](auto, auto) { return std::uint16_t(random() % 4096); });
  // Limited range is chosen so the normalisation offsets and scales chroma rather than leaving it
  // raw.
  const YuvNormalisation n = yuv_normalisation(false, 12, false);
  for (std::uint32_t y = 0; y < 16; ++y)
    for (std::uint32_t x = 0; x < 16; ++x)
      EXPECT_EQ(interpolate_chroma(image, x, y, ChromaChannel::Cr, n),
                (image.row(y)[x].cr - n.chroma_offset) / n.chroma_scale);
}

TEST(InterpolateChroma, LeftSitingTopRowTakesTheFirstChromaRowAlone) {
  const YuvImage image = yuv_test_image(
      4, 4, ChromaLayout::Yuv420, 8, ChromaSamplePosition::Left, [](auto, auto) { return 0; }, ramp,
      ramp);
  // Left siting puts chroma half a row down, so row 0 maps to −0.25 and is held at the first
  // chroma row, giving 1000. Row 1 maps to 0.25, a quarter of the 64 step: 1016.
  EXPECT_EQ(interpolate_chroma(image, 0, 0, ChromaChannel::Cb, kRaw), 1000.0f);
  EXPECT_EQ(interpolate_chroma(image, 0, 1, ChromaChannel::Cb, kRaw), 1000.0f + 64 * 0.25f);
}

TEST(YuvRowToRgb, IsBitIdenticalToThePerPixelRule) {
  std::mt19937 random(1234);
  const std::uint32_t width = 150;  // three chunks and a part
  const std::uint32_t height = 5;
  for (ChromaLayout layout : {ChromaLayout::Monochrome, ChromaLayout::Yuv420, ChromaLayout::Yuv422,
                              ChromaLayout::Yuv444}) {
    for (std::uint8_t depth : {8, 10, 12}) {
      // Positions 0 to 5 are every siting that is accepted; 6 stops the process, as the death test
      // shows.
      for (std::uint8_t position = 0; position <= 5; ++position) {
        const auto noise = [&](auto, auto) {
          // Samples span the depth's whole range, so clamping at both ends is reached.
          return static_cast<std::uint16_t>(random() % (1u << depth));
        };
        const YuvImage image =
            yuv_test_image(width, height, layout, depth,
                           static_cast<ChromaSamplePosition>(position), noise, noise, noise);
        for (std::uint16_t matrix : {0, 1, 5, 7, 8, 9}) {
          for (bool full_range : {false, true}) {
            const Result<YuvConversion> conversion =
                yuv_matrix_coefficients(code_points(matrix, full_range), layout);
            // Skips combinations the matrix refuses, such as identity with subsampled chroma,
            // rather than failing on them.
            if (!conversion) continue;
            // Each image is converted at its own depth and widened to 16 bits, covering both
            // output paths.
            for (std::uint8_t output_depth : {depth, std::uint8_t{16}}) {
              SCOPED_TRACE(::testing::Message()
                           << "layout " << int(layout) << " depth " << int(depth) << " siting "
                           << int(position) << " matrix " << matrix << " full " << full_range
                           << " output " << int(output_depth));
              std::vector<RgbSamples> row(width);
              for (std::uint32_t y = 0; y < height; ++y) {
                yuv_row_to_rgb(*conversion, image, y, 0, output_depth, row);
                for (std::uint32_t x = 0; x < width; ++x)
                  ASSERT_EQ(row[x], yuv_sample_to_rgb(*conversion, image, x, y, output_depth))
                      << x << "," << y;
              }
              std::vector<RgbSamples> part(70);
              // Starts 77 columns into row 2 and converts 70 pixels (through column 146), checking
              // that a row converted from the middle matches the per-pixel rule.
              yuv_row_to_rgb(*conversion, image, 2, 77, output_depth, part);
              for (std::uint32_t i = 0; i < part.size(); ++i)
                ASSERT_EQ(part[i], yuv_sample_to_rgb(*conversion, image, 77 + i, 2, output_depth))
                    << i;
            }
          }
        }
      }
    }
  }
}

TEST(YuvSampleToRgbDeathTest, APixelOutsideTheImageStopsTheProcess) {
  const YuvImage image = single_pixel(0, 0, 0);
  const YuvConversion conversion =
      yuv_matrix_coefficients(code_points(1, true), ChromaLayout::Yuv444).value();
  // Column 1 of a 1 × 1 image lies outside it, and the process must stop with this message.
  EXPECT_DEATH(yuv_sample_to_rgb(conversion, image, 1, 0, 8), "YUV pixel outside the image");
  YuvImage odd_siting = single_pixel(0, 0, 0);
  // One past the last defined siting, to reach the check in interpolate_chroma.
  odd_siting.chroma_sample_position = static_cast<ChromaSamplePosition>(6);
  EXPECT_DEATH(interpolate_chroma(odd_siting, 0, 0, ChromaChannel::Cb, kRaw),
               "chroma sample position above 5");
}

}  // namespace
}  // namespace quib::yuv_conversion_test
