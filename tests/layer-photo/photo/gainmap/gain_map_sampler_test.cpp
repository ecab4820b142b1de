#include "layer-photo/photo/gainmap/gain_map_sampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace quib::gain_map_sampler_test {
namespace {

using Rgb = std::array<float, 3>;

// A gain map whose pixel (x, y) has red x, green y and blue 7, in 8 bits.
std::vector<std::uint8_t> coordinate_map(PictureSize size) {
  std::vector<std::uint8_t> samples;
  for (std::uint32_t y = 0; y < size.height; ++y)
    for (std::uint32_t x = 0; x < size.width; ++x)
      samples.insert(samples.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
  return samples;
}

// The same map seen through the 16-bit interface of a decoded HEIF or AVIF gain map.
class CoordinateSource final : public GainMapRgb16Source {
 public:
  explicit CoordinateSource(PictureSize size) : size_(size) {}
  std::array<std::uint16_t, 4> rgb16_at(std::uint32_t x, std::uint32_t y) const override {
    EXPECT_LT(x, size_.width);
    EXPECT_LT(y, size_.height);
    return {static_cast<std::uint16_t>(x * 257), static_cast<std::uint16_t>(y * 257), 7 * 257, 65535};
  }

 private:
  PictureSize size_;
};

struct SampleCase {
  std::string name;
  PictureSize base;
  PictureSize map;
  std::uint32_t x, y;
  // The sampled red and green as gain-map coordinates (times 255), blue stays 7.
  float red, green;
};

TEST(SampleGainMap, StretchesTheMapOverTheBaseWithBilinearWeights) {
  std::vector<SampleCase> cases = {
      {"same size samples the pixel itself", {5, 4}, {5, 4}, 3, 2, 3, 2},
      {"quarter size, first pixel held at the edge", {16, 8}, {4, 2}, 0, 0, 0, 0},
      {"quarter size, last pixel capped at the edge", {16, 8}, {4, 2}, 15, 7, 3, 1},
      // gx = 4 × 5.5 / 16 − 0.5 = 0.875; gy = 2 × 2.5 / 8 − 0.5 = 0.125.
      {"quarter size, between pixels", {16, 8}, {4, 2}, 5, 2, 0.875f, 0.125f},
      // gx = 3 × 1.5 / 7 − 0.5 = 0.142857…, rounded to a float.
      {"an odd ratio", {7, 1}, {3, 1}, 1, 0, static_cast<float>(3.0 * 1.5 / 7 - 0.5), 0},
      {"one gain-map pixel for all", {9, 9}, {1, 1}, 8, 4, 0, 0},
  };
  for (const SampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> samples = coordinate_map(c.map);
    Rgb u8 = sample_gain_map_u8(c.base, c.x, c.y, {samples, c.map});
    Rgb u16 = sample_gain_map_u16(c.base, c.map, c.x, c.y, CoordinateSource(c.map));
    for (const Rgb& rgb : {u8, u16}) {
      EXPECT_NEAR(rgb[0] * 255, c.red, 1e-4);
      EXPECT_NEAR(rgb[1] * 255, c.green, 1e-4);
      EXPECT_NEAR(rgb[2] * 255, 7, 1e-4);
    }
  }
}

TEST(SampleGainMap, WeighsTheFourNeighboursInSinglePrecision) {
  // Neighbours 0 and 255 across, with weight fx: top = 1 × fx + 0 × (1 − fx).
  std::vector<std::uint8_t> samples = {0, 0, 0, 255, 255, 255};
  PictureSize map{2, 1};
  Rgb sampled = sample_gain_map_u8({3, 1}, 1, 0, {samples, map});
  float fx = static_cast<float>(2.0 * 1.5 / 3 - 0.5);
  EXPECT_EQ(sampled[0], 1.0f * fx + 0.0f * (1.0f - fx));
  EXPECT_EQ(sampled[0], 0.5f);
}

}  // namespace
}  // namespace quib::gain_map_sampler_test
