// The importer's own arithmetic: primaries, densities and the conversion of decoded lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "layer-photo/photo/exr/exr_line.h"
#include "layer-photo/photo/exr/exr_pixel_density.h"
#include "layer-photo/photo/exr/exr_primaries.h"

namespace quib::exr_values_test {
namespace {

using Chromaticities = std::array<float, 8>;

constexpr Chromaticities kSrgb = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f};
constexpr Chromaticities kDisplayP3 = {0.68f, 0.32f, 0.265f, 0.69f, 0.15f, 0.06f, 0.3127f, 0.3290f};
constexpr Chromaticities kAdobeRgb = {0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.3290f};
constexpr Chromaticities kProPhoto = {0.7347f, 0.2653f, 0.1596f, 0.8404f, 0.0366f, 0.0001f, 0.3457f, 0.3585f};
constexpr Chromaticities kAcesAp0 = {0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f};

Chromaticities nudged(Chromaticities values, std::size_t index, float by) {
  values[index] += by;
  return values;
}

TEST(ExrMatchPrimaries, FindsTheFirstWorkingSpaceWithin1e5) {
  struct Case {
    const char* name;
    Chromaticities chromaticities;
    std::optional<WorkingSpace> space;
  };
  const Case cases[] = {
      {"sRGB", kSrgb, WorkingSpace::Srgb},
      {"Display P3", kDisplayP3, WorkingSpace::DisplayP3},
      {"Adobe RGB", kAdobeRgb, WorkingSpace::AdobeRgb},
      {"ProPhoto", kProPhoto, WorkingSpace::ProPhoto},
      {"sRGB, white x 0.9e-5 off", nudged(kSrgb, 6, 0.9e-5f), WorkingSpace::Srgb},
      {"Adobe RGB, green y 2e-5 off", nudged(kAdobeRgb, 3, 2e-5f), std::nullopt},
      {"ACES", kAcesAp0, std::nullopt},
      {"NaN", nudged(kSrgb, 0, std::numeric_limits<float>::quiet_NaN()), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(exr_match_primaries(c.chromaticities), c.space);
  }
}

TEST(ExrPixelDensity, GivesARatioOverAtMost10000) {
  struct Case {
    double density;
    std::uint32_t numerator;
    std::uint32_t denominator;
  };
  const Case cases[] = {
      {72, 720000, 10000},     {300, 3000000, 10000},   {0.5, 5000, 10000},
      {0.00005, 1, 10000},     // 0.5 rounds away from zero
      {1e6, 4294000000, 4294},  // ⌊(2^32 − 1) / 10^6⌋
      {4294967295.0, 4294967295, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.density);
    auto ratio = exr_pixel_density(c.density);
    ASSERT_TRUE(ratio.has_value()) << ratio.error();
    EXPECT_EQ(ratio->numerator, c.numerator);
    EXPECT_EQ(ratio->denominator, c.denominator);
  }
}

TEST(ExrPixelDensity, RefusesDensitiesOutsideItsRange) {
  for (double density : {0.0, -72.0, 4294967296.0, std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(density);
    EXPECT_EQ(exr_pixel_density(density).error(), "Invalid OpenEXR pixel density");
  }
  EXPECT_EQ(exr_pixel_density(0.00001).error(), "OpenEXR pixel density is too small");
  EXPECT_EQ(exr_pixel_density(0.0000499).error(), "OpenEXR pixel density is too small");
}

// One pixel's line: channels in name order (A, B, G, R or B, G, R), one float each.
std::vector<std::uint8_t> line_of(std::initializer_list<float> channels) {
  std::vector<std::uint8_t> bytes(channels.size() * sizeof(float));
  std::memcpy(bytes.data(), channels.begin(), bytes.size());
  return bytes;
}

Result<std::vector<float>> convert(std::initializer_list<float> channels, float white = 203.0f) {
  ChannelLayout layout = channels.size() == 4 ? ChannelLayout::Rgba : ChannelLayout::Rgb;
  std::vector<std::uint8_t> row(channels.size() * sizeof(float));
  TRY(convert_exr_line(line_of(channels), 1, layout, white, row));
  std::vector<float> values(channels.size());
  std::memcpy(values.data(), row.data(), row.size());
  return values;
}

TEST(ConvertExrLine, MakesPremultipliedColourStraightAndScalesTheWhite) {
  struct Case {
    const char* name;
    std::initializer_list<float> channels;  // A, B, G, R or B, G, R
    float white;
    std::vector<float> expected;            // R, G, B (, A)
  };
  const Case cases[] = {
      {"half coverage", {0.5f, 0.25f, 0.25f, 0.25f}, 203.0f, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"no coverage, no colour", {0.0f, 0.0f, 0.0f, 0.0f}, 203.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {"white 406 doubles", {3.0f, 2.0f, -1.0f}, 406.0f, {-2.0f, 4.0f, 6.0f}},
      {"white 101.5 halves, with coverage", {0.25f, 1.0f, 2.0f, 3.0f}, 101.5f, {6.0f, 4.0f, 2.0f, 0.25f}},
      // 0.1 / 0.3 × 100 / 203 in double, then rounded to float.
      {"rounded once", {0.3f, 0.0f, 0.0f, 0.1f}, 100.0f,
       {static_cast<float>(double{0.1f} / double{0.3f} * 100.0 / 203.0), 0.0f, 0.0f, 0.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto converted = convert(c.channels, c.white);
    ASSERT_TRUE(converted.has_value()) << converted.error();
    EXPECT_EQ(*converted, c.expected);
  }
}

TEST(ConvertExrLine, RefusesWhatStraightAlphaCannotHold) {
  float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::initializer_list<float> channels;
    std::string text;
  };
  const Case cases[] = {
      {"emission without coverage", {0.0f, 0.0f, 0.0f, 0.1f}, kExrZeroAlphaEmission},
      {"emission without coverage, negative zero alpha", {-0.0f, 0.0f, 0.1f, 0.0f}, kExrZeroAlphaEmission},
      {"NaN sample", {0.0f, nan, 0.0f}, "HDR requires finite RGB and coverage between zero and one"},
      {"coverage above one", {1.5f, 0.0f, 0.0f, 0.0f}, "HDR requires finite RGB and coverage between zero and one"},
      {"overflow once straight", {1e-30f, 0.0f, 0.0f, 1e30f},
       "HDR requires finite RGB and coverage between zero and one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(convert(c.channels).error(), c.text);
  }
}

}  // namespace
}  // namespace quib::exr_values_test
