#include "layer-photo/icc/icc_transform.h"

#include <gtest/gtest.h>

#include "layer-photo/icc/gainmap_color_converters.h"
#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_engine_parse.h"
#include "layer-photo/icc/icc_parse.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::icc_transform_test {
namespace {

using testing::content_of;
using testing::fixture_profile;

IccProfile profile_of(std::vector<std::uint8_t> bytes) {
  auto profile = parse_icc_profile(content_of(std::move(bytes)));
  EXPECT_TRUE(profile.has_value()) << profile.error();
  return std::move(*profile);
}

IccProfile named(WorkingSpace space) { return *named_working_space_profile(space); }

void expect_rgb_near(const Rgb32& actual, const Rgb32& expected, double tolerance) {
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

// Expected encodings computed separately with numpy from the published chromaticities,
// Bradford adaptation and the sRGB and ProPhoto curves.
struct KnownColor {
  Rgb32 srgb;
  Rgb32 pro_photo;
};

TEST(MatrixShaperConverter, ConvertsKnownColorsBetweenColordProfiles) {
  QUIB_COLORD_PROFILE_OR_SKIP(srgb, "sRGB");
  QUIB_COLORD_PROFILE_OR_SKIP(pro_photo, "ProPhotoRGB");
  auto converter = build_matrix_shaper_converter(profile_of(srgb), profile_of(pro_photo),
                                                 RenderingIntent::RelativeColorimetric);
  ASSERT_TRUE(converter.has_value()) << converter.error();
  ASSERT_TRUE(converter->has_value());
  const std::vector<KnownColor> colors = {
      {{1.0f, 0.0f, 0.0f}, {0.70225060f, 0.27572110f, 0.10354766f}},
      {{0.0f, 1.0f, 0.0f}, {0.54028085f, 0.92759484f, 0.30456605f}},
      {{0.5f, 0.25f, 0.75f}, {0.41296109f, 0.24617540f, 0.65102426f}},
  };
  // The colord profiles store s15Fixed16 colorants adapted to a slightly different D50.
  for (const KnownColor& color : colors) {
    SCOPED_TRACE(test::case_row(colors, color));
    expect_rgb_near(apply_matrix_shaper(**converter, color.srgb), color.pro_photo, 2e-3);
  }
}

TEST(MatrixShaperConverter, NegativeResultsKeepTheirSignThroughTheCurves) {
  auto converter = build_matrix_shaper_converter(named(WorkingSpace::DisplayP3),
                                                 named(WorkingSpace::Srgb),
                                                 RenderingIntent::RelativeColorimetric);
  ASSERT_TRUE(converter && *converter);
  // Display P3 red lies outside sRGB: green and blue come out negative.
  expect_rgb_near(apply_matrix_shaper(**converter, {1.0f, 0.0f, 0.0f}),
                  {1.09306636f, -0.22674197f, -0.15013458f}, 5e-4);
}

TEST(MatrixShaperConverter, SingularDestinationMatrixIsInvertedToTheIdentity) {
  IccProfile destination = *named(WorkingSpace::Srgb).copy();
  ASSERT_TRUE(destination.set_colorants({{{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}}}));
  const IccProfile source = named(WorkingSpace::AdobeRgb);
  auto converter =
      build_matrix_shaper_converter(source, destination, RenderingIntent::RelativeColorimetric);
  ASSERT_TRUE(converter && *converter);
  EXPECT_EQ((*converter)->matrix, colorant_matrix(source));
}

TEST(IccMatrixInverse, OnlyAnExactlyZeroDeterminantGivesTheIdentity) {
  const Matrix3 tiny = {{{1e-5, 0.0, 0.0}, {0.0, 1e-5, 0.0}, {0.0, 0.0, 1e-5}}};
  const Matrix3 inverse = icc_matrix_inverse(tiny);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(inverse[i][i], 1e5, 1e-6);
  const Matrix3 singular = {{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.5, 0.25, 1.0}}};
  EXPECT_EQ(icc_matrix_inverse(singular), kIdentityMatrix3);
}

TEST(MatrixShaperConverter, AbsoluteIntentNeedsUsableMediaWhites) {
  const IccProfile source = named(WorkingSpace::Srgb);
  IccProfile destination = *named(WorkingSpace::ProPhoto).copy();
  ASSERT_TRUE(destination.set_media_white_point({0.0, 1.0, 0.8}));
  auto absolute =
      build_matrix_shaper_converter(source, destination, RenderingIntent::AbsoluteColorimetric);
  ASSERT_FALSE(absolute.has_value());
  EXPECT_EQ(absolute.error(), "Invalid ICC media white point");
  EXPECT_TRUE(
      build_matrix_shaper_converter(source, destination, RenderingIntent::RelativeColorimetric));
  EXPECT_EQ(extract_rgb_curves(profile_of(fixture_profile("gray_gamma22")), false).error(),
            "ICC profile has no RGB curve");
}

TEST(BuildIccTransform, TwoMatrixShapersNeedNoEngineTransform) {
  auto transform =
      build_icc_transform(named(WorkingSpace::AdobeRgb), named(WorkingSpace::ProPhoto), false,
                          RenderingIntent::RelativeColorimetric, IccTransformForm::FourChannel);
  ASSERT_TRUE(transform.has_value()) << transform.error();
  EXPECT_TRUE(transform->direct_converter.has_value());
  EXPECT_FALSE(transform->engine);
  EXPECT_FALSE(transform->pre_converter.has_value());
  EXPECT_TRUE(transform->alpha_carried);
}

TEST(BuildIccTransform, LookupTableDestinationGetsAPreConverterToSrgbCurves) {
  auto transform = build_icc_transform(named(WorkingSpace::ProPhoto),
                                       profile_of(fixture_profile("rgb_lut")), false,
                                       RenderingIntent::Perceptual, IccTransformForm::FourChannel);
  ASSERT_TRUE(transform.has_value()) << transform.error();
  EXPECT_TRUE(transform->engine);
  EXPECT_FALSE(transform->direct_converter.has_value());
  ASSERT_TRUE(transform->pre_converter.has_value());
  // The sRGB encoding of linear 0.21404114 is 0.5.
  for (const CurveEvaluator& curve : transform->pre_converter->output_curves)
    EXPECT_NEAR(curve(0.21404114f), 0.5f, 1e-5);
}

TEST(BuildIccTransform, EngineTransformsForGrayAndCmykSources) {
  const IccProfile srgb = named(WorkingSpace::Srgb);
  auto gray = build_icc_transform(profile_of(fixture_profile("gray_gamma22")), srgb, false,
                                  RenderingIntent::RelativeColorimetric, IccTransformForm::Gray);
  ASSERT_TRUE(gray.has_value()) << gray.error();
  EXPECT_TRUE(gray->engine);
  EXPECT_FALSE(gray->alpha_carried);
  auto cmyk = build_icc_transform(profile_of(fixture_profile("cmyk_lut")), srgb, false,
                                  RenderingIntent::RelativeColorimetric,
                                  IccTransformForm::FourChannel);
  ASSERT_TRUE(cmyk.has_value()) << cmyk.error();
  EXPECT_TRUE(cmyk->source_is_cmyk);
  EXPECT_FALSE(cmyk->alpha_carried);
}

TEST(BuildIccTransform, AbsoluteIntentBetweenLookupTableProfiles) {
  const IccProfile lut = profile_of(fixture_profile("rgb_lut"));
  auto same_white = build_icc_transform(lut, profile_of(fixture_profile("rgb_lut")), false,
                                        RenderingIntent::AbsoluteColorimetric,
                                        IccTransformForm::FourChannel);
  ASSERT_TRUE(same_white.has_value()) << same_white.error();
  EXPECT_TRUE(same_white->engine);
  auto other_white = build_icc_transform(lut, profile_of(fixture_profile("rgb_lut_bluish_white")),
                                         false, RenderingIntent::AbsoluteColorimetric,
                                         IccTransformForm::FourChannel);
  ASSERT_FALSE(other_white.has_value());
  EXPECT_EQ(other_white.error(),
            "Absolute color conversion between two non-matrix profiles is unavailable");
}

TEST(BuildIccTransform, Refusals) {
  const IccProfile srgb = named(WorkingSpace::Srgb);
  auto compensated = build_icc_transform(srgb, srgb, true, RenderingIntent::RelativeColorimetric,
                                         IccTransformForm::FourChannel);
  EXPECT_EQ(compensated.error(),
            "Black point compensation is unavailable. Disable it for this color conversion.");
  // The engine reads a Lab colour-space profile; the transform refuses it on either side.
  auto lab = icc_parse_profile(std::make_shared<const std::vector<std::uint8_t>>(
      fixture_profile("lab_color_space")));
  ASSERT_TRUE(lab.has_value()) << lab.error();
  const std::string unsupported = "Only RGB, grayscale and CMYK ICC sources are supported";
  EXPECT_EQ(build_icc_transform(*lab, srgb, false, RenderingIntent::Perceptual,
                                IccTransformForm::FourChannel)
                .error(),
            unsupported);
  EXPECT_EQ(build_icc_transform(srgb, *lab, false, RenderingIntent::Perceptual,
                                IccTransformForm::FourChannel)
                .error(),
            unsupported);
}

TEST(GainMapColorConverters, WorkOnSignedValues) {
  auto converters = gainmap_color_converters(WorkingSpace::Srgb, std::nullopt);
  ASSERT_TRUE(converters.has_value()) << converters.error();
  // sRGB decoding of 0.5 is 0.21404114 (hand calculation: ((0.5 + 0.055) / 1.055)^2.4).
  expect_rgb_near(to_gainmap_space(*converters, {-0.5f, 0.5f, 0.0f}),
                  {-0.21404114f, 0.21404114f, 0.0f}, 1e-6);
  expect_rgb_near(from_gainmap_space(*converters, {-0.25f, 0.25f, 2.0f}), {-0.25f, 0.25f, 2.0f},
                  1e-6);
}

TEST(GainMapColorConverters, ApplicationSpaceOfItsOwn) {
  auto converters = gainmap_color_converters(WorkingSpace::Srgb, WorkingSpace::DisplayP3);
  ASSERT_TRUE(converters.has_value()) << converters.error();
  // Display P3 linear red is linear sRGB (1.22494018, -0.04205695, -0.01963755).
  expect_rgb_near(from_gainmap_space(*converters, {1.0f, 0.0f, 0.0f}),
                  {1.22494018f, -0.04205695f, -0.01963755f}, 2e-4);
}

TEST(GainMapColorConverters, RequireMatrixRgbProfiles) {
  for (const char* name : {"rgb_lut", "gray_gamma22"}) {
    SCOPED_TRACE(name);
    auto converters = gainmap_color_converters(content_of(fixture_profile(name)), std::nullopt);
    ASSERT_FALSE(converters.has_value()) << name;
    EXPECT_EQ(converters.error(), "Gain maps require a matrix RGB color profile");
  }
}

}  // namespace
}  // namespace quib::icc_transform_test
