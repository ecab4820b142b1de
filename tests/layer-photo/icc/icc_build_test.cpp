/*
 * Checks building ICC profiles from chromaticities and tone curves and encoding them to bytes. It
 * covers colorants adapted from the source white to D50 by Bradford, refusal of invalid
 * chromaticities, gray profiles, byte-identical encodings, round trips through parse_icc_profile
 * and the colour engine, and the fixed constants of the working-space curves. Built values are
 * compared within 1e-9 of constants computed outside this code, and values read back from bytes
 * within one s15Fixed16 step.
 */
#include "layer-photo/icc/icc_build.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <bit>
#include <cmath>
#include <limits>

#include "layer-photo/icc/icc_acceptance.h"
#include "layer-photo/icc/icc_encode.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::icc_build_test {
namespace {

// Colorants (red, green, blue XYZ) and Bradford matrices computed separately with numpy
// from the chromaticities, the primaries narrowed to 32-bit floats and the D50 white
// x 0.3456530489086881, y 0.35859615970831904.
constexpr Colorants kSrgbColorants = {{{0.43593346982, 0.222444112746, 0.013918333095},
                                       {0.384958832278, 0.71695355069, 0.097062979998},
                                       {0.143013862401, 0.060602336564, 0.713764806954}}};
constexpr Matrix3 kD65ToD50 = {{{1.047684286533, 0.022801930351, -0.05020257707},
                                {0.029403301525, 0.990638269307, -0.017065037647},
                                {-0.009262023244, 0.015097687707, 0.751522659526}}};
constexpr Colorants kProPhotoColorants = {
    {{7.975360484517e-01, 2.879562159885e-01, -4.349740810740e-06},
     {1.350546542788e-01, 7.119635766167e-01, 3.281057128578e-05},
     {3.131546176900e-02, 8.020739483315e-05, 8.247176592160e-01}}};
constexpr Vector3 kD50 = {0.9639061644994781, 1.0, 0.824746120046449};

// Compares two 3x3 tables element by element, naming the row and column of any difference.
void expect_near(const std::array<Vector3, 3>& actual, const std::array<Vector3, 3>& expected,
                 double tolerance) {
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], tolerance) << i << "," << j;
}

// Reads the description through the engine straight from the encoded bytes, independent of
// parse_icc_profile. Bytes the engine can't open give "unreadable", and a profile without an
// English (US) description gives an empty string.
std::string engine_description(const std::vector<std::uint8_t>& bytes) {
  cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), bytes.size());
  if (profile == nullptr) return "unreadable";
  const auto* text = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigProfileDescriptionTag));
  char buffer[256] = {};
  if (text) cmsMLUgetASCII(text, "en", "US", buffer, sizeof buffer);
  // The handle is released only after the text has been copied into the buffer.
  cmsCloseProfile(profile);
  return buffer;
}

TEST(BuildRgbProfile, ColorantsAreBradfordAdaptedToD50) {
  auto srgb = named_working_space_profile(WorkingSpace::Srgb);
  ASSERT_TRUE(srgb.has_value()) << srgb.error();
  // Colorants and the adaptation matrix must agree with the separately computed values to 1e-9,
  // far finer than one stored s15Fixed16 step.
  expect_near(srgb->colorants(), kSrgbColorants, 1e-9);
  ASSERT_TRUE(srgb->chromatic_adaptation().has_value());
  expect_near(*srgb->chromatic_adaptation(), kD65ToD50, 1e-9);
  for (std::size_t i = 0; i < 3; ++i) {
    // Both the white point and the media white are D50 after adaptation.
    EXPECT_DOUBLE_EQ(srgb->white_point()[i], kD50[i]);
    EXPECT_DOUBLE_EQ(srgb->media_white()[i], kD50[i]);
  }
  auto pro_photo = named_working_space_profile(WorkingSpace::ProPhoto);
  ASSERT_TRUE(pro_photo.has_value());
  expect_near(pro_photo->colorants(), kProPhotoColorants, 1e-9);
  EXPECT_TRUE(pro_photo->is_matrix_shaper());
}

TEST(BuildRgbProfile, ChecksChromaticities) {
  const Primaries srgb = working_space_primaries(WorkingSpace::Srgb);
  const Chromaticity d65 = working_space_white(WorkingSpace::Srgb);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Chromaticity white;
    Primaries primaries;
    bool valid;
  };
  // A white y of zero and a negative x are refused, but -0.0 passes. A white whose x + y exceeds
  // one by 0.0001 is refused, while one that exceeds it by 0.00001 is accepted. NaN, a negative
  // primary y, an infinite primary and three equal primaries are refused too.
  const std::vector<Case> cases = {
      {{0.3127, 0.0}, srgb, false},
      {{-0.001, 0.329}, srgb, false},
      {{-0.0, 0.329}, srgb, true},
      {{0.5, 0.5001}, srgb, false},
      {{0.5, 0.50001}, srgb, true},
      {{nan, 0.329}, srgb, false},
      {d65, {{0.64, 0.33}, {0.3, -0.6}, {0.15, 0.06}}, false},
      {d65, {{0.64, 0.33}, {0.3, 0.6}, {0.15, std::numeric_limits<double>::infinity()}}, false},
      // Three equal primaries have no colorant matrix.
      {d65, {{0.3, 0.6}, {0.3, 0.6}, {0.3, 0.6}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::case_row(cases, c));
    auto profile = build_rgb_profile(c.white, c.primaries, linear_curve(), false);
    EXPECT_EQ(profile.has_value(), c.valid) << c.white.x << " " << c.white.y;
    // The text is checked only for rows that did fail; a wrong acceptance or refusal is already
    // reported by the check above.
    if (!c.valid && !profile) {
      EXPECT_EQ(profile.error(), "Invalid ICC chromaticities");
    }
  }
}

TEST(BuildRgbProfile, GrayProfileHasOnlyAGrayCurve) {
  // The final true asks for a gray profile: the RGB white and primaries are given, yet only a gray
  // tone curve is written, and the encoded bytes are classed as Gray.
  auto gray = build_rgb_profile(working_space_white(WorkingSpace::Srgb),
                                working_space_primaries(WorkingSpace::Srgb), gamma_curve(2.2f),
                                true);
  ASSERT_TRUE(gray.has_value()) << gray.error();
  EXPECT_EQ(gray->color_space(), IccDataSpace::Gray);
  EXPECT_TRUE(cmsIsTag(gray->handle(), cmsSigGrayTRCTag));
  EXPECT_FALSE(cmsIsTag(gray->handle(), cmsSigRedTRCTag));
  auto bytes = encode_icc_profile(*gray);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(accept_embedded_icc(new_byte_content(*bytes)), ColorClass::Gray);
}

TEST(EncodeIccProfile, GivesTheSameBytesWithFixedDateAndZeroId) {
  auto first = named_working_space_profile(WorkingSpace::DisplayP3);
  ASSERT_TRUE(first.has_value());
  auto a = encode_icc_profile(*first);
  auto b = encode_icc_profile(*first);
  auto rebuilt = named_working_space_profile(WorkingSpace::DisplayP3);
  auto c = encode_icc_profile(*rebuilt);
  ASSERT_TRUE(a && b && c);
  // Encoding the same profile twice, and encoding a freshly built one, must all give identical
  // bytes; the fixed date and zeroed id checked below make this possible.
  EXPECT_EQ(*a, *b);
  EXPECT_EQ(*a, *c);
  const std::vector<std::uint8_t> date = {0x07, 0xEA, 0x00, 0x01, 0x00, 0x01,
                                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // In the ICC header, bytes 24 to 35 hold the creation date and bytes 84 to 99 the profile id,
  // both fixed here so the output doesn't vary between runs; the first four bytes hold the
  // big-endian total size.
  EXPECT_EQ(std::vector<std::uint8_t>(a->begin() + 24, a->begin() + 36), date);
  EXPECT_EQ(std::vector<std::uint8_t>(a->begin() + 84, a->begin() + 100),
            std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(testing::load_be32(*a, 0), a->size());
}

TEST(EncodeIccProfile, RoundTripKeepsDescriptionColorantsAndCurves) {
  for (WorkingSpace space : kWorkingSpaces) {
    auto built = named_working_space_profile(space);
    ASSERT_TRUE(built.has_value());
    auto bytes = encode_icc_profile(*built);
    ASSERT_TRUE(bytes.has_value());
    // For every named space, the engine's reading of the description tag must equal that space's
    // description.
    EXPECT_EQ(engine_description(*bytes), working_space_description(space));
    auto parsed = parse_icc_profile(new_byte_content(*bytes));
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_TRUE(parsed->is_matrix_shaper());
    // Stored as s15Fixed16 numbers.
    expect_near(parsed->colorants(), built->colorants(), 1.0 / 65536);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(parsed->white_point()[i], kD50[i], 1.0 / 65536);
  }
  auto linear = linear_working_space_profile(WorkingSpace::Srgb);
  ASSERT_TRUE(linear.has_value());
  // A linear profile of a named space carries the generic description instead of that space's
  // name.
  EXPECT_EQ(engine_description(*encode_icc_profile(*linear)), "Custom RGB/gray profile");
}

TEST(WorkingSpaceCurve, ParametersAreTheFixedConstants) {
  const ToneCurve srgb = working_space_curve(WorkingSpace::Srgb);
  ASSERT_EQ(srgb.parameters.size(), 5u);
  EXPECT_EQ(srgb.parameters[0], 2.4f);
  // Bit patterns pin each float exactly, so any change in how the constants are written or
  // computed fails here instead of slipping under a tolerance.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(srgb.parameters[1]), 0x3F72A76Fu);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(srgb.parameters[2]), 0x3D55891Au);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(srgb.parameters[3]), 0x3D9E8391u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(srgb.parameters[4]), 0x3D25AEE6u);
  // Display P3 uses the same curve as sRGB.
  EXPECT_EQ(working_space_curve(WorkingSpace::DisplayP3).parameters, srgb.parameters);
  const ToneCurve adobe = working_space_curve(WorkingSpace::AdobeRgb);
  // 2.19921875 is 563/256, a value that a 16-bit fixed-point number with eight fraction bits holds
  // exactly.
  EXPECT_EQ(adobe.parameters, std::vector<float>{2.19921875f});
  EXPECT_EQ(std::bit_cast<std::uint32_t>(adobe.parameters[0]), 0x400CC000u);
  EXPECT_EQ(linear_curve().parameters, std::vector<float>{1.0f});
}

TEST(WorkingSpaceCurve, ProPhotoPiecesMeetAtOneThirtySecond) {
  auto curve = engine_curve(working_space_curve(WorkingSpace::ProPhoto));
  ASSERT_TRUE(curve.has_value());
  auto forward = icc_curve_forward(**curve);
  ASSERT_TRUE(forward.has_value());
  // At 1/32, the linear piece gives (1/32)/16 = 1/512 and the power piece gives (1/32)^1.8 = 2^-9
  // = 1/512, so the two pieces meet there; the next float below 1/32 checks the linear side to
  // 1e-8.
  EXPECT_NEAR((*forward)(1.0f / 32), 1.0f / 512, 1e-9);
  EXPECT_NEAR((*forward)(std::nextafter(1.0f / 32, 0.0f)), 1.0f / 512, 1e-8);
  // 0.5 falls on the 1.8 power, and 0.01 on the linear piece with slope 1/16.
  EXPECT_NEAR((*forward)(0.5f), std::pow(0.5, 1.8), 1e-7);
  EXPECT_NEAR((*forward)(0.01f), 0.01 / 16, 1e-9);
}

}  // namespace
}  // namespace quib::icc_build_test
