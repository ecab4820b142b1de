/*
 * Tests plan_source_conversion, which turns a source's colour description into a conversion plan
 * for a working space and returns either the plan or an error message. The plan holds a variant
 * whose alternative the tests identify by index: 0 a matrix for HDR sources in a named space, 1 a
 * named decode table, 2 a matrix-shaper table with a matrix, and 3 to 5 the engine kinds the
 * layout picks. Sources are described either by a named working space or by embedded ICC bytes,
 * and refusals are checked by their exact messages.
 */
#include "layer-photo/icc/source_conversion_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "layer-photo/icc/icc_build.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::source_conversion_plan_test {
namespace {

using testing::fixture_profile;

constexpr RenderingIntent kRelative = RenderingIntent::RelativeColorimetric;
constexpr RenderingIntent kAbsolute = RenderingIntent::AbsoluteColorimetric;

ColorDescription named_source(WorkingSpace space, ChannelLayout layout, SampleFormat format) {
  ColorDescription description;
  description.working_space = space;
  description.layout = layout;
  description.sample_format = format;
  return description;
}

// Starts from an sRGB named description and adds the profile bytes, so the working space stays set
// to sRGB while the embedded profile is present.
ColorDescription embedded_source(std::vector<std::uint8_t> bytes, ChannelLayout layout,
                                 SampleFormat format = SampleFormat::U8) {
  ColorDescription description = named_source(WorkingSpace::Srgb, layout, format);
  description.icc_profile = new_byte_content(std::move(bytes));
  return description;
}

std::array<float, 3> apply(const Matrix3f& matrix, const std::array<float, 3>& rgb) {
  // Zero-initialised so the row sums below start from nothing.
  std::array<float, 3> result{};
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 3; ++column) result[row] += matrix[row][column] * rgb[column];
  return result;
}

// A half-float RGBA source takes the matrix alternative under either intent.
TEST(PlanSourceConversion, HdrSourceInANamedSpaceGetsAMatrix) {
  const ColorDescription source =
      named_source(WorkingSpace::ProPhoto, ChannelLayout::Rgba, SampleFormat::F16);
  auto adapted = plan_source_conversion(source, WorkingSpace::Srgb, false, kRelative);
  auto absolute = plan_source_conversion(source, WorkingSpace::Srgb, false, kAbsolute);
  ASSERT_TRUE(adapted && absolute);
  ASSERT_EQ(adapted->conversion.index(), 0u);
  ASSERT_EQ(absolute->conversion.index(), 0u);
  // With white adaptation the D50 white becomes the D65 white, (1, 1, 1); without it stays D50,
  // which in linear sRGB is (1.17646, 0.97562, 0.72178), computed separately with numpy.
  const auto white_adapted = apply(std::get<0>(adapted->conversion).matrix, {1, 1, 1});
  const auto white_absolute = apply(std::get<0>(absolute->conversion).matrix, {1, 1, 1});
  for (float v : white_adapted) EXPECT_NEAR(v, 1.0f, 1e-5);
  EXPECT_NEAR(white_absolute[0], 1.17646409f, 1e-5);
  EXPECT_NEAR(white_absolute[1], 0.97561732f, 1e-5);
  EXPECT_NEAR(white_absolute[2], 0.72177895f, 1e-5);
  EXPECT_FALSE(std::get<0>(adapted->conversion).same_space);
  // Planning into the source's own space marks the plan as same_space and keeps the RGBA layout.
  auto same = plan_source_conversion(source, WorkingSpace::ProPhoto, false, kRelative);
  EXPECT_TRUE(std::get<0>(same->conversion).same_space);
  EXPECT_EQ(same->description.layout, ChannelLayout::Rgba);
}

// An 8-bit source decodes through a 256-entry table, a 16-bit one through 65536 entries, both
// mapping the top code to exactly 1.
TEST(PlanSourceConversion, UntaggedSdrSourceGetsADecodeTable) {
  auto plan = plan_source_conversion(
      named_source(WorkingSpace::Srgb, ChannelLayout::Rgb, SampleFormat::U8),
      WorkingSpace::DisplayP3, false, kRelative);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->conversion.index(), 1u);
  const NamedTablePlan& table = std::get<1>(plan->conversion);
  ASSERT_EQ(table.decode_table.size(), 256u);
  EXPECT_EQ(table.decode_table[0], 0.0f);
  EXPECT_EQ(table.decode_table[255], 1.0f);
  // ((128 / 255 + 0.055) / 1.055)^2.4 and 10 / 255 / 12.92.
  EXPECT_NEAR(table.decode_table[128], 0.21586050f, 1e-7);
  EXPECT_NEAR(table.decode_table[10], 0.0030352698f, 1e-9);
  EXPECT_FALSE(table.same_space);

  auto wide = plan_source_conversion(
      named_source(WorkingSpace::ProPhoto, ChannelLayout::Gray, SampleFormat::U16),
      WorkingSpace::ProPhoto, false, kRelative);
  ASSERT_TRUE(wide && wide->conversion.index() == 1u);
  const NamedTablePlan& pro_photo = std::get<1>(wide->conversion);
  ASSERT_EQ(pro_photo.decode_table.size(), 65536u);
  EXPECT_EQ(pro_photo.decode_table[65535], 1.0f);
  EXPECT_NEAR(pro_photo.decode_table[32768], std::pow(32768.0 / 65535.0, 1.8), 1e-7);
  // Code 2000 is 0.0305 of full scale and falls on ProPhoto's linear segment of slope 1/16, giving
  // about 0.0019.
  EXPECT_NEAR(pro_photo.decode_table[2000], 2000.0 / 65535.0 / 16.0, 1e-9);
  // Source and destination are both ProPhoto here, so the plan is marked same_space.
  EXPECT_TRUE(pro_photo.same_space);
}

// Crossing whites under the absolute intent, sRGB to ProPhoto, takes alternative 2 through the
// named profile, while sRGB to Adobe RGB keeps the table plan of alternative 1.
TEST(PlanSourceConversion, AbsoluteIntentAcrossWhitesUsesTheNamedProfile) {
  auto plan = plan_source_conversion(
      named_source(WorkingSpace::Srgb, ChannelLayout::Rgb, SampleFormat::U8),
      WorkingSpace::ProPhoto, false, kAbsolute);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_EQ(plan->conversion.index(), 2u);
  auto same_white = plan_source_conversion(
      named_source(WorkingSpace::Srgb, ChannelLayout::Rgb, SampleFormat::U8),
      WorkingSpace::AdobeRgb, false, kAbsolute);
  EXPECT_EQ(same_white->conversion.index(), 1u);
}

// An embedded matrix-shaper profile gets one decode table per channel, interleaved: code i of
// channel c is at i × 3 + c, so code 65535 of blue is at 196607.
TEST(PlanSourceConversion, EmbeddedMatrixShaperGetsThreeCurveTable) {
  QUIB_COLORD_PROFILE_OR_SKIP(adobe, "AdobeRGB1998");
  auto plan = plan_source_conversion(embedded_source(adobe, ChannelLayout::Rgb, SampleFormat::U16),
                                     WorkingSpace::ProPhoto, false, kRelative);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_EQ(plan->conversion.index(), 2u);
  const MatrixShaperPlan& shaper = std::get<2>(plan->conversion);
  ASSERT_EQ(shaper.decode_table.size(), 65536u * 3);
  for (std::size_t channel = 0; channel < 3; ++channel) {
    EXPECT_EQ(shaper.decode_table[channel], 0.0f);
    EXPECT_NEAR(shaper.decode_table[65535 * 3 + channel], 1.0f, 1e-6);
    // Adobe RGB decodes with the power 563 / 256.
    EXPECT_NEAR(shaper.decode_table[32768 * 3 + channel], std::pow(32768.0 / 65535, 2.19921875),
                1e-4);
  }
  // Linear Adobe RGB green in linear ProPhoto, computed separately with numpy.
  const Vector3 green = apply_matrix3(shaper.matrix, {0.0, 1.0, 0.0});
  // The 1e-3 tolerance allows for the profile's stored fixed-point colorants.
  EXPECT_NEAR(green[0], 0.11327671, 1e-3);
  EXPECT_NEAR(green[1], 0.8330699, 1e-3);
  EXPECT_NEAR(green[2], 0.07378348, 1e-3);
}

// Each embedded lookup-table profile, with the layout that matches it, picks its own engine kind:
// RGBA 3, gray with alpha 4, CMYK 5.
TEST(PlanSourceConversion, EngineKindsByLayout) {
  struct Case {
    std::string profile;
    ChannelLayout layout;
    std::size_t kind;
  };
  const std::vector<Case> cases = {
      {"rgb_lut", ChannelLayout::Rgba, 3},
      {"gray_gamma22", ChannelLayout::GrayAlpha, 4},
      {"cmyk_lut", ChannelLayout::Cmyk, 5},
  };
  for (const Case& c : cases) {
    auto plan = plan_source_conversion(embedded_source(fixture_profile(c.profile), c.layout),
                                       WorkingSpace::Srgb, false, kRelative);
    ASSERT_TRUE(plan.has_value()) << c.profile << ": " << plan.error();
    EXPECT_EQ(plan->conversion.index(), c.kind) << c.profile;
  }
  // A gray photo in a named working space plans through the matrix-shaper branch.
  auto gray = plan_icc_source_conversion(
      named_source(WorkingSpace::AdobeRgb, ChannelLayout::Gray, SampleFormat::U8),
      WorkingSpace::Srgb, kRelative);
  ASSERT_TRUE(gray.has_value()) << gray.error();
  EXPECT_EQ(gray->conversion.index(), 2u);
}

TEST(PlanSourceConversion, Refusals) {
  struct Case {
    ColorDescription description;
    bool compensation;
    std::string expected;
  };
  const std::string disagree = "Source channels disagree with the embedded ICC profile";
  // Each case breaks one rule: compensation requested, float samples with a lookup-table profile,
  // HDR gray, CMYK with no profile, a layout against the profile's class, and a device link.
  const std::vector<Case> cases = {
      {named_source(WorkingSpace::Srgb, ChannelLayout::Rgb, SampleFormat::U8), true,
       "Black point compensation is unavailable. Disable it for this color conversion."},
      {embedded_source(fixture_profile("rgb_lut"), ChannelLayout::Rgb, SampleFormat::F32), false,
       "HDR source needs explicit linear RGB primaries"},
      {named_source(WorkingSpace::Srgb, ChannelLayout::GrayAlpha, SampleFormat::F16), false,
       "HDR supports RGB and RGBA samples"},
      {named_source(WorkingSpace::Srgb, ChannelLayout::Cmyk, SampleFormat::U8), false,
       "CMYK source samples require an embedded CMYK profile"},
      {embedded_source(fixture_profile("gray_gamma22"), ChannelLayout::Rgb), false, disagree},
      {embedded_source(fixture_profile("rgb_lut"), ChannelLayout::Gray), false, disagree},
      {embedded_source(fixture_profile("cmyk_lut"), ChannelLayout::Rgba), false, disagree},
      {embedded_source(fixture_profile("rgb_device_link"), ChannelLayout::Rgb), false,
       "This ICC profile is not an image color space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    // Every case plans into sRGB with the relative intent, so only the description and the
    // compensation flag differ.
    auto plan = plan_source_conversion(c.description, WorkingSpace::Srgb, c.compensation, kRelative);
    ASSERT_FALSE(plan.has_value()) << c.expected;
    EXPECT_EQ(plan.error(), c.expected);
  }
}

}  // namespace
}  // namespace quib::source_conversion_plan_test
