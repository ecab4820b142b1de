/*
 * Tests match_working_space, which names the working space an ICC profile describes, or gives
 * nullopt when none fits. match_bytes wraps profile bytes in a ColorDescription, and encoded turns
 * a built IccProfile into bytes. The cases cover colord's profiles, a round trip of each named
 * profile, the tolerance on primaries, profiles without a chromatic adaptation tag, profiles that
 * match nothing or are refused, and descriptions that carry no profile bytes.
 */
#include "layer-photo/photo/working_space_match.h"

#include <gtest/gtest.h>

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_encode.h"
#include "layer-photo/icc/format_profiles.h"
#include "tests/layer-photo/icc/icc_test_files.h"

namespace quib::color_working_space_match_test {
namespace {

using testing::content_of;

Result<std::optional<WorkingSpace>> match_bytes(std::vector<std::uint8_t> bytes) {
  ColorDescription description;
  description.icc_profile = content_of(std::move(bytes));
  return match_working_space(description);
}

std::vector<std::uint8_t> encoded(const IccProfile& profile) {
  auto bytes = encode_icc_profile(profile);
  EXPECT_TRUE(bytes.has_value());
  // On an encoding failure the expectation records it, and empty bytes let the calling test go on.
  return bytes.value_or(std::vector<std::uint8_t>{});
}

struct ColordCase {
  std::string name;
  std::optional<WorkingSpace> expected;
};

class MatchColordProfile : public ::testing::TestWithParam<ColordCase> {};

TEST_P(MatchColordProfile, MatchesItsWorkingSpace) {
  QUIB_COLORD_PROFILE_OR_SKIP(bytes, GetParam().name);
  auto matched = match_bytes(std::move(bytes));
  ASSERT_TRUE(matched.has_value()) << matched.error();
  EXPECT_EQ(*matched, GetParam().expected);
}

// Rec709 is expected to match sRGB. WideGamutRGB, AppleRGB and ECI-RGBv2 are expected to match no
// named space.
INSTANTIATE_TEST_SUITE_P(
    Colord, MatchColordProfile,
    ::testing::Values(ColordCase{"AdobeRGB1998", WorkingSpace::AdobeRgb},
                      ColordCase{"ProPhotoRGB", WorkingSpace::ProPhoto},
                      ColordCase{"sRGB", WorkingSpace::Srgb},
                      ColordCase{"Rec709", WorkingSpace::Srgb},
                      ColordCase{"WideGamutRGB", std::nullopt},
                      ColordCase{"AppleRGB", std::nullopt},
                      ColordCase{"ECI-RGBv2", std::nullopt}),
    [](const auto& info) {
      // gtest test names take only letters, digits and underscores, so the hyphen in ECI-RGBv2 is
      // removed.
      std::string name = info.param.name;
      std::erase(name, '-');
      return name;
    });

TEST(MatchWorkingSpace, NamedProfilesMatchTheirOwnSpace) {
  // Each working space's own named profile, encoded and read back, must match that space.
  for (WorkingSpace space : kWorkingSpaces) {
    auto matched = match_bytes(encoded(*named_working_space_profile(space)));
    ASSERT_TRUE(matched.has_value()) << matched.error();
    EXPECT_EQ(*matched, space) << working_space_name(space);
  }
}

TEST(MatchWorkingSpace, ToleranceIsTwoTenThousandths) {
  auto with_red_x = [](double red_x) {
    Primaries primaries = working_space_primaries(WorkingSpace::Srgb);
    primaries.red.x = red_x;
    return encoded(*build_rgb_profile(working_space_white(WorkingSpace::Srgb), primaries,
                                      working_space_curve(WorkingSpace::Srgb), false));
  };
  // sRGB red x is 0.64. 0.64015 lies 0.00015 away, inside the tolerance, while 0.6403 lies 0.0003
  // away and matches nothing.
  EXPECT_EQ(*match_bytes(with_red_x(0.64015)), WorkingSpace::Srgb);
  EXPECT_EQ(*match_bytes(with_red_x(0.6403)), std::nullopt);
  // Display P3 differs from sRGB only in red and green; Adobe RGB only in green.
  Primaries adobe_like = working_space_primaries(WorkingSpace::AdobeRgb);
  // Adobe RGB green y is 0.71, so 0.7101 is 0.0001 off and still matches, here with a 2.2 gamma
  // curve.
  adobe_like.green.y = 0.7101;
  EXPECT_EQ(*match_bytes(encoded(*build_rgb_profile(working_space_white(WorkingSpace::AdobeRgb),
                                                    adobe_like, gamma_curve(2.2f), false))),
            WorkingSpace::AdobeRgb);
}

TEST(MatchWorkingSpace, WithoutAdaptationTagTheColorantsAreCompared) {
  IccProfile srgb = *named_working_space_profile(WorkingSpace::Srgb);
  // With the adaptation tag removed, only the colorants are left to compare, and both sRGB and
  // ProPhoto still match.
  ASSERT_TRUE(srgb.remove_tag(cmsSigChromaticAdaptationTag));
  EXPECT_EQ(*match_bytes(encoded(srgb)), WorkingSpace::Srgb);
  IccProfile pro_photo = *named_working_space_profile(WorkingSpace::ProPhoto);
  ASSERT_TRUE(pro_photo.remove_tag(cmsSigChromaticAdaptationTag));
  EXPECT_EQ(*match_bytes(encoded(pro_photo)), WorkingSpace::ProPhoto);
}

TEST(MatchWorkingSpace, ProfilesThatMatchNothing) {
  for (const char* name : {"gray_gamma22", "cmyk_lut", "rgb_lut"})
    EXPECT_EQ(*match_bytes(testing::fixture_profile(name)), std::nullopt) << name;
  // 131 zero bytes give an error instead of a nullopt match.
  auto refused = match_bytes(std::vector<std::uint8_t>(131, 0));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "ICC profile size is unsupported");
}

TEST(MatchWorkingSpace, UntaggedPhotoKeepsItsNamedSpace) {
  // An 8-bit PNG without colour chunks is read as sRGB and makes an sRGB document.
  auto png = png_color_to_profile({});
  ASSERT_TRUE(png.has_value());
  ColorDescription description;
  description.working_space = png->working_space;
  description.profile_assumed = png->profile_assumed;
  // With no profile bytes, the description's own working space is returned as given, whether sRGB
  // from an untagged PNG or Display P3.
  EXPECT_EQ(*match_working_space(description), WorkingSpace::Srgb);
  description.working_space = WorkingSpace::DisplayP3;
  EXPECT_EQ(*match_working_space(description), WorkingSpace::DisplayP3);
}

}  // namespace
}  // namespace quib::color_working_space_match_test
