/*
 * Tests for building ICC colour conversions: matrix-shaper converters between RGB profiles, the
 * matrix inverse used for destination colorants, whether build_icc_transform picks a direct
 * converter or an engine transform, the engine's actual output for lookup-table and float-pipeline
 * sources, its refusals, and gain-map converters. Profiles come from named working spaces,
 * generated fixtures, colord files (the test is skipped when they are absent) and pipelines built
 * byte by byte. Each engine source is first checked to be accepted with the expected colour class
 * and to plan a conversion, then converted to sRGB and compared with the encoding of the linear
 * value its tables describe. Expected numbers are worked out separately and compared within
 * tolerances.
 */
#include "layer-photo/icc/icc_transform.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>

#include "layer-photo/icc/gainmap_color_converters.h"
#include "layer-photo/icc/icc_acceptance.h"
#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_engine_parse.h"
#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/icc/source_conversion_plan.h"
#include "tests/layer-photo/icc/icc_pipeline_bytes.h"
#include "tests/layer-photo/icc/icc_test_files.h"
#include "tests/support/case_row.h"

namespace quib::icc_transform_test {
namespace {

using testing::content_of;
using testing::fixture_profile;

// Parses the bytes and records a non-fatal test failure, carrying the parser's message, when they
// are refused.
IccProfile profile_of(std::vector<std::uint8_t> bytes) {
  auto profile = parse_icc_profile(content_of(std::move(bytes)));
  EXPECT_TRUE(profile.has_value()) << profile.error();
  return std::move(*profile);
}

IccProfile named(WorkingSpace space) { return *named_working_space_profile(space); }

// Compares the three channels separately and tags each failure with the channel index.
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
  // The result nests an optional converter inside a value-or-error: the first assertion checks the
  // build did not fail, the second that a converter was produced.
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
    // The 2e-3 tolerance leaves room for the slightly different D50 noted above.
    expect_rgb_near(apply_matrix_shaper(**converter, color.srgb), color.pro_photo, 2e-3);
  }
}

TEST(MatrixShaperConverter, NegativeResultsKeepTheirSignThroughTheCurves) {
  auto converter = build_matrix_shaper_converter(named(WorkingSpace::DisplayP3),
                                                 named(WorkingSpace::Srgb),
                                                 RenderingIntent::RelativeColorimetric);
  // Checks both levels at once: no build error, and a converter present.
  ASSERT_TRUE(converter && *converter);
  // Display P3 red lies outside sRGB: green and blue come out negative.
  expect_rgb_near(apply_matrix_shaper(**converter, {1.0f, 0.0f, 0.0f}),
                  {1.09306636f, -0.22674197f, -0.15013458f}, 5e-4);
}

// Three equal colorant rows make the destination matrix singular; the converter's matrix then
// equals the source colorant matrix alone, which shows the destination's inverse became the
// identity.
TEST(MatrixShaperConverter, SingularDestinationMatrixIsInvertedToTheIdentity) {
  IccProfile destination = *named(WorkingSpace::Srgb).copy();
  ASSERT_TRUE(destination.set_colorants({{{0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}, {0.3, 0.3, 0.3}}}));
  const IccProfile source = named(WorkingSpace::AdobeRgb);
  auto converter =
      build_matrix_shaper_converter(source, destination, RenderingIntent::RelativeColorimetric);
  ASSERT_TRUE(converter && *converter);
  EXPECT_EQ((*converter)->matrix, colorant_matrix(source));
}

// A diagonal of 1e-5 has a determinant of only 1e-15 yet is still inverted normally to 1e5 on the
// diagonal, so no threshold on small determinants applies.
TEST(IccMatrixInverse, OnlyAnExactlyZeroDeterminantGivesTheIdentity) {
  const Matrix3 tiny = {{{1e-5, 0.0, 0.0}, {0.0, 1e-5, 0.0}, {0.0, 0.0, 1e-5}}};
  const Matrix3 inverse = icc_matrix_inverse(tiny);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(inverse[i][i], 1e5, 1e-6);
  // The second row is twice the first, so the determinant is exactly zero.
  const Matrix3 singular = {{{1.0, 2.0, 3.0}, {2.0, 4.0, 6.0}, {0.5, 0.25, 1.0}}};
  EXPECT_EQ(icc_matrix_inverse(singular), kIdentityMatrix3);
}

TEST(MatrixShaperConverter, AbsoluteIntentNeedsUsableMediaWhites) {
  const IccProfile source = named(WorkingSpace::Srgb);
  IccProfile destination = *named(WorkingSpace::ProPhoto).copy();
  // A white with X of zero is refused only by the absolute intent, which uses the whites; the
  // relative intent builds from the same destination.
  ASSERT_TRUE(destination.set_media_white_point({0.0, 1.0, 0.8}));
  auto absolute =
      build_matrix_shaper_converter(source, destination, RenderingIntent::AbsoluteColorimetric);
  ASSERT_FALSE(absolute.has_value());
  EXPECT_EQ(absolute.error(), "Invalid ICC media white point");
  EXPECT_TRUE(
      build_matrix_shaper_converter(source, destination, RenderingIntent::RelativeColorimetric));
  // A gray profile has no RGB curves to extract, so the refusal is checked on the gray fixture.
  EXPECT_EQ(extract_rgb_curves(profile_of(fixture_profile("gray_gamma22")), false).error(),
            "ICC profile has no RGB curve");
}

// Two matrix-shaper profiles give a direct converter alone: no engine transform, no pre-converter,
// and alpha carried through.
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

// A lookup-table destination forces an engine transform, and the pre-converter's curves put values
// into sRGB encoding before the engine.
TEST(BuildIccTransform, LookupTableDestinationGetsAPreConverterToSrgbCurves) {
  auto transform = build_icc_transform(named(WorkingSpace::ProPhoto),
                                       profile_of(fixture_profile("rgb_lut")), false,
                                       RenderingIntent::Perceptual, IccTransformForm::FourChannel);
  ASSERT_TRUE(transform.has_value()) << transform.error();
  EXPECT_TRUE(transform->engine);
  EXPECT_FALSE(transform->direct_converter.has_value());
  // Each of the pre-converter's output curves is checked on the same value.
  ASSERT_TRUE(transform->pre_converter.has_value());
  // The sRGB encoding of linear 0.21404114 is 0.5.
  for (const CurveEvaluator& curve : transform->pre_converter->output_curves)
    EXPECT_NEAR(curve(0.21404114f), 0.5f, 1e-5);
}

// Gray and CMYK sources both go through the engine, and neither carries alpha; the CMYK one is
// flagged as such.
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

// The sRGB encoding of a linear value.
float srgb_encoded(double linear) {
  // Piecewise: at or below 0.0031308 the linear segment of slope 12.92 applies, above it the power
  // 1/2.4, e.g. linear 0.5 encodes to 1.055 × 0.7492 − 0.055 ≈ 0.7354.
  return static_cast<float>(linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055);
}

// A float pipeline whose elements take linear sRGB to XYZ: a matrix of the sRGB colorants, or a
// grid of two points a side holding them at its corners (the first input slowest), which
// interpolates that linear map exactly.
testing::Bytes srgb_to_xyz_matrix() {
  // The matrix element takes the nine colorant values row by row, then three offsets, here zero.
  const Matrix3 colorants = colorant_matrix(named(WorkingSpace::Srgb));
  std::vector<float> values;
  for (const Vector3& row : colorants)
    for (double value : row) values.push_back(static_cast<float>(value));
  values.insert(values.end(), {0, 0, 0});
  return testing::matrix_element(3, 3, values);
}

testing::Bytes srgb_to_xyz_grid() {
  const Matrix3 colorants = colorant_matrix(named(WorkingSpace::Srgb));
  std::vector<float> values;
  for (int corner = 0; corner < 8; ++corner) {
    // Bit 2 of the corner is the first input and bit 0 the third, so corner 4 is (1, 0, 0) and
    // holds the XYZ of pure red.
    const Vector3 rgb = {double(corner >> 2 & 1), double(corner >> 1 & 1), double(corner & 1)};
    for (double value : apply_matrix3(colorants, rgb)) values.push_back(static_cast<float>(value));
  }
  // Two points a side for three inputs make 8 corners of 3 outputs each, 24 floats.
  return testing::grid_element(3, 3, 2, testing::floats(values));
}

struct DescribedProfile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  // The class accept_embedded_icc must report; it also picks the channel layout and the transform
  // form below.
  ColorClass color_class;
  // CMYK in percent, as the engine takes floats of ink.
  std::vector<float> input;
  // The linear sRGB the profile's tables give for the input.
  Vector3 linear;
  // The largest difference allowed on each encoded channel.
  double tolerance;
};

// Converted to sRGB by the engine, a colour comes out as the sRGB encoding of what the
// profile's tables say: the lookup-table fixtures, and float pipelines of a matrix, of curves
// of one segment and of a grid, which the engine reads in place of any other table.
TEST(BuildIccTransform, SourceTablesConvertAsTheyDescribe) {
  using testing::pipeline_profile;
  using testing::pipeline_tag;
  // 563 / 256 is 2.19921875.
  const double gamma = 563.0 / 256.0;  // the gray fixture's curve, of 8.8 fixed point
  const Vector3 rgb = {0.2, 0.5, 0.8};
  // With gamma 2.2 curves before the matrix, the linear value is the input raised to 2.2, e.g.
  // 0.5^2.2 ≈ 0.2176.
  const Vector3 rgb_curved = {std::pow(0.2, 2.2), std::pow(0.5, 2.2), std::pow(0.8, 2.2)};
  // One gamma-2.2 curve for each of the three channels.
  const testing::Bytes curves = testing::curve_set_element(3, testing::gamma_curve(2.2f));
  const std::vector<DescribedProfile> profiles = {
      {"rgb_lut", fixture_profile("rgb_lut"), ColorClass::Rgb, {0.2f, 0.5f, 0.8f, 1}, rgb, 1e-3},
      // No black: the engine interpolates the black and the inks between corners in tetrahedra, which
      // meet the products of (1 - ink)(1 - black) only at the corners.
      {"cmyk_lut", fixture_profile("cmyk_lut"), ColorClass::Cmyk, {20, 40, 60, 0}, {0.8, 0.6, 0.4}, 1e-3},
      {"gray_gamma22", fixture_profile("gray_gamma22"), ColorClass::Gray, {0.5f},
       {std::pow(0.5, gamma), std::pow(0.5, gamma), std::pow(0.5, gamma)}, 1e-3},
      {"rgb_float_pipeline", fixture_profile("rgb_float_pipeline"), ColorClass::Rgb, {0.2f, 0.5f, 0.8f, 1},
       rgb_curved, 1e-3},
      {"a pipeline of a matrix", pipeline_profile(pipeline_tag(3, 3, {srgb_to_xyz_matrix()}, {0})), ColorClass::Rgb,
       {0.2f, 0.5f, 0.8f, 1}, rgb, 1e-4},
      {"a pipeline of curves and a matrix", pipeline_profile(pipeline_tag(3, 3, {curves, srgb_to_xyz_matrix()}, {0, 1})),
       ColorClass::Rgb, {0.2f, 0.5f, 0.8f, 1}, rgb_curved, 1e-4},
      {"a pipeline of a grid", pipeline_profile(pipeline_tag(3, 3, {srgb_to_xyz_grid()}, {0})), ColorClass::Rgb,
       {0.2f, 0.5f, 0.8f, 1}, rgb, 1e-4},
  };
  for (const DescribedProfile& described : profiles) {
    SCOPED_TRACE(described.name);
    const ContentRef content = content_of(described.bytes);
    // The profile must first be accepted with the expected colour class.
    ASSERT_EQ(accept_embedded_icc(content), described.color_class);
    ColorDescription description;
    description.icc_profile = content;
    description.layout = described.color_class == ColorClass::Gray   ? ChannelLayout::Gray
                         : described.color_class == ColorClass::Cmyk ? ChannelLayout::Cmyk
                                                                     : ChannelLayout::Rgba;
    // The source must also plan a conversion, here into ProPhoto, before the transform itself is
    // checked.
    EXPECT_TRUE(plan_source_conversion(description, WorkingSpace::ProPhoto, false, RenderingIntent::RelativeColorimetric));
    const IccTransformForm form =
        described.color_class == ColorClass::Gray ? IccTransformForm::Gray : IccTransformForm::FourChannel;
    // The transform always goes to sRGB, which is why the expected output is srgb_encoded of the
    // linear value.
    auto transform = build_icc_transform(profile_of(described.bytes), named(WorkingSpace::Srgb), false,
                                         RenderingIntent::RelativeColorimetric, form);
    ASSERT_TRUE(transform.has_value()) << transform.error();
    // Every case here needs the engine, since its output is what is compared.
    ASSERT_TRUE(transform->engine);
    // Four floats, zeroed, hold the output; only the first three are compared.
    std::array<float, 4> output{};
    // Converts a single pixel.
    cmsDoTransform(transform->engine.get(), described.input.data(), output.data(), 1);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_NEAR(output[i], srgb_encoded(described.linear[i]), described.tolerance) << i;
  }
}

// Under the absolute intent, two lookup-table profiles with the same white still build an engine
// transform, while a different media white is refused with its own message.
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

// Black point compensation is refused even for a profile converted to itself.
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
  // Without an application space of its own, from_gainmap_space returns its input unchanged,
  // negatives and values above 1 included.
  expect_rgb_near(from_gainmap_space(*converters, {-0.25f, 0.25f, 2.0f}), {-0.25f, 0.25f, 2.0f},
                  1e-6);
}

// With Display P3 as the application space, from_gainmap_space maps linear P3 into linear sRGB, so
// pure red leaves the sRGB range.
TEST(GainMapColorConverters, ApplicationSpaceOfItsOwn) {
  auto converters = gainmap_color_converters(WorkingSpace::Srgb, WorkingSpace::DisplayP3);
  ASSERT_TRUE(converters.has_value()) << converters.error();
  // Display P3 linear red is linear sRGB (1.22494018, -0.04205695, -0.01963755).
  expect_rgb_near(from_gainmap_space(*converters, {1.0f, 0.0f, 0.0f}),
                  {1.22494018f, -0.04205695f, -0.01963755f}, 2e-4);
}

TEST(GainMapColorConverters, RequireMatrixRgbProfiles) {
  // Both a lookup-table RGB profile and a gray profile are refused with the same message.
  for (const char* name : {"rgb_lut", "gray_gamma22"}) {
    SCOPED_TRACE(name);
    auto converters = gainmap_color_converters(content_of(fixture_profile(name)), std::nullopt);
    ASSERT_FALSE(converters.has_value()) << name;
    EXPECT_EQ(converters.error(), "Gain maps require a matrix RGB color profile");
  }
}

}  // namespace
}  // namespace quib::icc_transform_test
