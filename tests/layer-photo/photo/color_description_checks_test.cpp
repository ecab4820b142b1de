/*
 * Tests check_icc_channels and color_description. They check whether a profile's colour class fits
 * an image's channel layout, and how a description is built from optional profile bytes. Profiles
 * come from ICC fixtures by name. A mismatch is refused with kDisagree, while other refusals of
 * the profile come back with their own text.
 */
#include "layer-photo/photo/color_description_checks.h"

#include <gtest/gtest.h>

#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::color_description_checks_test {
namespace {

using testing::fixture_profile;

const std::string kDisagree = "Image channels disagree with the embedded ICC profile";

TEST(CheckIccChannels, ProfileClassMustFitTheLayout) {
  struct Case {
    ChannelLayout layout;
    std::string profile;  // fixture name; empty for the sRGB working space
    bool passes;
  };
  // The sRGB working space fits gray, gray-alpha and RGB but not CMYK. An alpha channel does not
  // change which profile fits, as gray_gamma22 with GrayAlpha and rgb_lut with Rgba show.
  const std::vector<Case> cases = {
      {ChannelLayout::Gray, "", true},
      {ChannelLayout::GrayAlpha, "", true},
      {ChannelLayout::Rgb, "", true},
      {ChannelLayout::Cmyk, "", false},
      {ChannelLayout::Gray, "gray_gamma22", true},
      {ChannelLayout::GrayAlpha, "gray_gamma22", true},
      {ChannelLayout::Rgb, "gray_gamma22", false},
      {ChannelLayout::Gray, "rgb_lut", false},
      {ChannelLayout::Rgba, "rgb_lut", true},
      {ChannelLayout::Rgb, "cmyk_lut", false},
      {ChannelLayout::Cmyk, "cmyk_lut", true},
      {ChannelLayout::Cmyk, "rgb_lut", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(channel_layout_name(c.layout)) + " with " + c.profile);
    const ProfileSource source = c.profile.empty()
                                     ? ProfileSource(WorkingSpace::Srgb)
                                     : ProfileSource(new_byte_content(fixture_profile(c.profile)));
    const Status checked = check_icc_channels(c.layout, source);
    EXPECT_EQ(checked.has_value(), c.passes)
        << channel_layout_name(c.layout) << " with " << c.profile;
    // error() is read only when the check did fail; a case that passes unexpectedly is reported by
    // the expectation above.
    if (!c.passes && !checked) {
      EXPECT_EQ(checked.error(), kDisagree);
    }
  }
}

TEST(CheckIccChannels, PassesTheAcceptanceRefusalOn) {
  // A device-link profile is refused with the profile check's own text rather than kDisagree.
  const Status checked =
      check_icc_channels(ChannelLayout::Rgb, new_byte_content(fixture_profile("rgb_device_link")));
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error(), "This ICC profile is not an image color space");
}

TEST(ColorDescription, WithoutBytesIsAssumedSrgb) {
  // With no profile bytes the description keeps its layout and sample format, holds no profile,
  // and marks sRGB as assumed.
  auto description = color_description(ChannelLayout::Rgb, SampleFormat::U16, std::nullopt);
  ASSERT_TRUE(description.has_value()) << description.error();
  EXPECT_FALSE(description->icc_profile.has_value());
  EXPECT_EQ(description->working_space, WorkingSpace::Srgb);
  EXPECT_EQ(description->layout, ChannelLayout::Rgb);
  EXPECT_EQ(description->sample_format, SampleFormat::U16);
  EXPECT_TRUE(description->profile_assumed);
}

TEST(ColorDescription, CmykNeedsItsProfile) {
  auto missing = color_description(ChannelLayout::Cmyk, SampleFormat::U8, std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "This CMYK image needs an explicit source ICC profile");
  const std::vector<std::uint8_t> cmyk = fixture_profile("cmyk_lut");
  // The given bytes are kept in the description as passed, and the profile counts as explicit.
  auto described = color_description(ChannelLayout::Cmyk, SampleFormat::U8, cmyk);
  ASSERT_TRUE(described.has_value()) << described.error();
  ASSERT_TRUE(described->icc_profile.has_value());
  EXPECT_EQ(*described->icc_profile->content->bytes(), cmyk);
  EXPECT_FALSE(described->profile_assumed);
}

TEST(ColorDescription, RefusesProfilesThatDoNotFit) {
  struct Case {
    ChannelLayout layout;
    std::vector<std::uint8_t> bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {ChannelLayout::Rgb, fixture_profile("gray_gamma22"), kDisagree},
      {ChannelLayout::Rgba, fixture_profile("cmyk_lut"), kDisagree},
      {ChannelLayout::Gray, std::vector<std::uint8_t>(100, 0), "ICC profile size is unsupported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto described = color_description(c.layout, SampleFormat::U8, c.bytes);
    ASSERT_FALSE(described.has_value()) << c.expected;
    EXPECT_EQ(described.error(), c.expected);
  }
}

}  // namespace
}  // namespace quib::color_description_checks_test
