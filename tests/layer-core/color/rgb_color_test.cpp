#include "layer-core/color/rgb_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quib::rgb_color_test {
namespace {

constexpr char kInvalid[] = "Color requires finite RGB and alpha between 0 and 1";
constexpr char kDisagree[] = "Linear color and encoded readout disagree";
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct ColorCase {
  std::string name;
  RgbColor color;
  std::string error;  // empty when the value is valid
};

// ProPhoto encodes linear 1/1024 as 16/1024 = 1/64 and 1 as 1, both exactly.
const std::array<float, 3> kProPhotoLinear = {0.0f, 0.0009765625f, 1.0f};

const ColorCase kCheckCases[] = {
    {"plain", {WorkingSpace::Srgb, {0.2f, 0.4f, 0.6f, 1.0f}, {}}, ""},
    {"alpha zero", {WorkingSpace::Srgb, {0.2f, 0.4f, 0.6f, 0.0f}, {}}, ""},
    {"negative and wide rgb", {WorkingSpace::AdobeRgb, {-3.0f, 40.0f, 0.0f, 0.5f}, {}}, ""},
    {"alpha above one", {WorkingSpace::Srgb, {0.2f, 0.4f, 0.6f, 1.0000001f}, {}}, kInvalid},
    {"alpha below zero", {WorkingSpace::Srgb, {0.2f, 0.4f, 0.6f, -0.001f}, {}}, kInvalid},
    {"nan alpha", {WorkingSpace::Srgb, {0.2f, 0.4f, 0.6f, kNan}, {}}, kInvalid},
    {"nan red", {WorkingSpace::Srgb, {kNan, 0.4f, 0.6f, 1.0f}, {}}, kInvalid},
    {"infinite blue", {WorkingSpace::ProPhoto, {0.2f, 0.4f, -kInfinity, 1.0f}, {}}, kInvalid},
    {"linear agrees", {WorkingSpace::ProPhoto, {0.0f, 0.015625f, 1.0f, 1.0f}, kProPhotoLinear}, ""},
    {"linear one float apart",
     {WorkingSpace::ProPhoto, {0.0f, std::nextafter(0.015625f, 1.0f), 1.0f, 1.0f}, kProPhotoLinear},
     kDisagree},
    {"linear not finite",
     {WorkingSpace::ProPhoto, {0.0f, 0.015625f, 1.0f, 1.0f}, std::array{0.0f, 0.0009765625f, kNan}},
     kDisagree},
    {"encoded checked first",
     {WorkingSpace::ProPhoto, {0.0f, 0.015625f, 1.0f, 2.0f}, std::array{kNan, kNan, kNan}},
     kInvalid},
};

// Every case converts into all four spaces, so normalizing gives the same answer as checking.
TEST(RgbColor, CheckAndNormalizeColorValue) {
  for (auto check : {check_color_value, normalize_color_value}) {
    for (const auto& test : kCheckCases) {
      SCOPED_TRACE(test.name);
      const Status status = check(test.color);
      EXPECT_EQ(status ? "" : status.error(), test.error);
    }
  }
}

TEST(RgbColor, SrgbLinearValueMustMatchItsReadout) {
  // Linear 0.5 encodes to 0.73535698… (by hand: 1.055 × 0.5^(1/2.4) − 0.055).
  RgbColor color{
      WorkingSpace::Srgb, {0.7353569830524495f, 0.0f, 0.0f, 1.0f}, std::array{0.5f, 0.0f, 0.0f}};
  EXPECT_TRUE(check_color_value(color));
  color.rgba[0] = 0.7353f;
  EXPECT_EQ(check_color_value(color).error(), kDisagree);
}

TEST(RgbColor, NormalizeRefusesAValueWhoseConversionOverflows) {
  // Valid as given, but its linear light (1e30 / 1.055)^2.4 is beyond the float range.
  const RgbColor huge{WorkingSpace::Srgb, {1e30f, 0.0f, 0.0f, 1.0f}, {}};
  EXPECT_TRUE(check_color_value(huge));
  EXPECT_EQ(normalize_color_value(huge).error(), kInvalid);

  // Linear ProPhoto 2e38 is a valid float, but sRGB red needs about 2.03 times it.
  const float big = 2e38f;
  const RgbColor wide{
      WorkingSpace::ProPhoto, {0.0f, 0.0f, 0.0f, 1.0f}, std::array{big, 0.0f, 0.0f}};
  RgbColor consistent = wide;
  const float encoded = static_cast<float>(std::pow(static_cast<double>(big), 1.0 / 1.8));
  consistent.rgba = {encoded, 0.0f, 0.0f, 1.0f};
  ASSERT_TRUE(check_color_value(consistent));
  EXPECT_EQ(normalize_color_value(consistent).error(), kInvalid);
}

}  // namespace
}  // namespace quib::rgb_color_test
