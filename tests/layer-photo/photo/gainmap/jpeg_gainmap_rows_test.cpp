/*
 * Tests apply_jpeg_gainmap_row on a three-pixel sRGB base row paired with a one-pixel gain map.
 * The HDR output is compared with the linear base raised by the full gain around the base offset.
 * The SDR output is compared with the linear base alone. The metadata helper spreads each value
 * over all three channels, and srgb_to_linear gives the reference transfer curve. A second test
 * checks that a component a half float cannot hold is refused.
 */
#include "layer-photo/photo/gainmap/jpeg_gainmap_rows.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quib::jpeg_gainmap_rows_test {
namespace {

// Copies the samples into a decoded image whose byte count equals the sample count.
DecodedJpegImage image(PictureSize size, std::vector<std::uint8_t> samples) {
  std::uint64_t bytes = samples.size();
  return {UninitializedBytes(samples.begin(), samples.end()), bytes, size};
}

GainMapMetadata metadata(float min, float max, float gamma, float offset) {
  return GainMapMetadata{.gain_map_min = {min, min, min},
                         .gain_map_max = {max, max, max},
                         .gamma = {gamma, gamma, gamma},
                         .base_offset = {offset, offset, offset},
                         .alternate_offset = {offset, offset, offset},
                         .base_hdr_headroom = 0,
                         .alternate_hdr_headroom = 1,
                         .use_base_color_space = true};
}

// A base row of three sRGB pixels and a one-pixel gain map, applied in sRGB.
DecodedGainMapJpeg pair(std::uint8_t gain, const GainMapMetadata& m) {
  // The base pixels are black, (128, 64, 255) and white. The gain map holds one grey value, so
  // every pixel gets the same gain.
  return DecodedGainMapJpeg{.base = image({3, 1}, {0, 0, 0, 128, 64, 255, 255, 255, 255}),
                            .gain_map = image({1, 1}, {gain, gain, gain}),
                            .metadata = m,
                            .converters = gainmap_color_converters(WorkingSpace::Srgb, std::nullopt).value()};
}

// Reference sRGB decoding done in double precision and rounded to float once, at the end.
float srgb_to_linear(std::uint8_t code) {
  double v = code / 255.0;
  return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
}

struct Rows {
  std::vector<RgbaFloat> hdr = std::vector<RgbaFloat>(3);
  std::vector<RgbaFloat> sdr = std::vector<RgbaFloat>(3);
};

TEST(ApplyJpegGainMapRow, RaisesEachPixelByTheFullGain) {
  const float offset = 1.0f / 64;
  const std::uint8_t base[3][3] = {{0, 0, 0}, {128, 64, 255}, {255, 255, 255}};
  struct Case {
    std::string name;
    std::uint8_t gain;
    GainMapMetadata metadata;
    float factor;
  };
  GainMapMetadata other_headrooms = metadata(0, 1, 1, offset);
  other_headrooms.base_hdr_headroom = 0.5f;
  other_headrooms.alternate_hdr_headroom = 6;
  // Each factor follows from its case. Gain 255 with min 0 and max 1 gives 2^1 = 2. Gain 0 with
  // min −1 gives 2^−1 = 0.5. With gamma 0.5, 64/255 is squared and then scaled by the max of 2
  // before the power of two is taken.
  std::vector<Case> cases = {
      {"gain 1 doubles", 255, metadata(0, 1, 1, offset), 2},
      {"gain 0 keeps the base", 0, metadata(0, 1, 1, offset), 1},
      {"headrooms take no part", 255, other_headrooms, 2},
      {"min applies at gain 0", 0, metadata(-1, 3, 1, offset), 0.5f},
      {"gamma shapes the gain", 64, metadata(0, 2, 0.5f, 0), std::exp2(2 * std::pow(64 / 255.0f, 2.0f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows;
    ASSERT_TRUE(apply_jpeg_gainmap_row(pair(c.gain, c.metadata), 0, rows.hdr, rows.sdr).has_value());
    // The gamma case uses an offset of 0, so the offset is read from each case's metadata rather
    // than from the constant.
    float o = c.metadata.base_offset[0];
    for (std::size_t x = 0; x < 3; ++x) {
      for (std::size_t channel = 0; channel < 3; ++channel) {
        float linear = srgb_to_linear(base[x][channel]);
        EXPECT_NEAR(rows.hdr[x][channel], c.factor * (linear + o) - o, 2e-6) << x << "," << channel;
        EXPECT_NEAR(rows.sdr[x][channel], linear, 2e-6) << x << "," << channel;
      }
      EXPECT_EQ(rows.hdr[x][3], 1.0f);
      EXPECT_EQ(rows.sdr[x][3], 1.0f);
    }
  }
}

TEST(ApplyJpegGainMapRow, RefusesAComponentBeyondTheHalfFloatRange) {
  Rows rows;
  // 2^16 × (1 + 1/64) − 1/64 is above 65,504 for the white pixel only.
  GainMapMetadata m = metadata(16, 16, 1, 1.0f / 64);
  EXPECT_EQ(apply_jpeg_gainmap_row(pair(255, m), 0, rows.hdr, rows.sdr).error(), kReconstructedOverHalfRange);
  // With min and max at 15, the largest component is 2^15 × (1 + 1/64) − 1/64, about 33,280, which
  // a half float can hold.
  m = metadata(15, 15, 1, 1.0f / 64);
  EXPECT_TRUE(apply_jpeg_gainmap_row(pair(255, m), 0, rows.hdr, rows.sdr).has_value());
}

}  // namespace
}  // namespace quib::jpeg_gainmap_rows_test
