/*
 * Checks working-space data and the matrices derived from it. Chromaticities must equal the
 * published numbers exactly. RGB-to-XYZ, Bradford and cross-space matrices must match exact
 * rational results to 1e-12. Same-space matrices must be the bit-exact identity, and adapted
 * matrices must keep white while the absolute variant does not. convert_encoded_rgb is checked as
 * decode, matrix, encode.
 */
#include "layer-core/color/working_space.h"

#include <gtest/gtest.h>

#include <string>

namespace quib::working_space_test {
namespace {

// Expected matrices below were computed with exact rational arithmetic from the
// chromaticities and the Bradford cone matrix (a separate Gauss-Jordan inverse),
// then rounded to doubles.
constexpr double kExact = 1e-12;

// Compares entry by entry, so a failure names the row and column.
void expect_matrix_near(const Matrix3& actual, const Matrix3& expected, double tolerance) {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(actual[row][column], expected[row][column], tolerance)
          << "entry " << row << "," << column;
}

void expect_vector_near(const Vector3& actual, const Vector3& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// One row of published data: the enum, its expected name, and the primaries and white
// chromaticities.
struct PublishedSpace {
  WorkingSpace space;
  std::string name;
  Primaries primaries;
  Chromaticity white;
};

// IEC 61966-2-1 (sRGB), SMPTE EG 432-1 with D65 (Display P3), Adobe RGB (1998),
// ISO 22028-2 ROMM RGB (ProPhoto).
const PublishedSpace kPublished[] = {
    {WorkingSpace::Srgb, "srgb", {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}}, {0.3127, 0.3290}},
    {WorkingSpace::DisplayP3,
     "display_p3",
     {{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}},
     {0.3127, 0.3290}},
    {WorkingSpace::AdobeRgb,
     "adobe_rgb",
     {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}},
     {0.3127, 0.3290}},
    {WorkingSpace::ProPhoto,
     "pro_photo",
     {{0.7347, 0.2653}, {0.1596, 0.8404}, {0.0366, 0.0001}},
     {0.3457, 0.3585}},
};

// EXPECT_EQ on doubles: the stored values must parse to the same doubles as the table's literals.
TEST(WorkingSpace, ChromaticitiesAreThePublishedOnes) {
  for (const auto& published : kPublished) {
    SCOPED_TRACE(published.name);
    EXPECT_EQ(working_space_name(published.space), published.name);
    const Primaries primaries = working_space_primaries(published.space);
    // The three primaries and the white point share one loop because each is an x, y pair.
    for (auto [actual, expected] :
         {std::pair{primaries.red, published.primaries.red},
          std::pair{primaries.green, published.primaries.green},
          std::pair{primaries.blue, published.primaries.blue},
          std::pair{working_space_white(published.space), published.white}}) {
      EXPECT_EQ(actual.x, expected.x);
      EXPECT_EQ(actual.y, expected.y);
    }
  }
}

TEST(WorkingSpace, SrgbToXyzMatchesThePublishedMatrix) {
  // The four-decimal matrix of IEC 61966-2-1.
  expect_matrix_near(
      working_space_rgb_to_xyz(WorkingSpace::Srgb),
      {{{0.4124, 0.3576, 0.1805}, {0.2126, 0.7152, 0.0722}, {0.0193, 0.1192, 0.9505}}}, 5e-5);
  expect_matrix_near(working_space_rgb_to_xyz(WorkingSpace::Srgb),
                     {{{0.41239079926595951, 0.35758433938387796, 0.18048078840183429},
                       {0.21263900587151036, 0.71516867876775592, 0.072192315360733714},
                       {0.019330818715591849, 0.11919477979462599, 0.95053215224966059}}},
                     kExact);
}

TEST(WorkingSpace, BradfordAdaptsD65ToD50) {
  const Matrix3 adaptation = bradford_adaptation(kD65White, kD50White);
  expect_matrix_near(adaptation,
                     {{{1.0479297925449966, 0.022946870601609527, -0.050192266289205194},
                       {0.029627808770055674, 0.99043442675388005, -0.017073799063418792},
                       {-0.0092430406462045214, 0.015055191490298164, 0.75187428142813695}}},
                     kExact);
  // The adaptation must carry D65 white's XYZ onto D50's.
  expect_vector_near(apply_matrix3(adaptation, chromaticity_to_xyz(kD65White)),
                     chromaticity_to_xyz(kD50White), kExact);
}

TEST(WorkingSpace, EqualSpacesGiveTheExactIdentity) {
  for (WorkingSpace space : kWorkingSpaces) {
    // Bit-exact, so any rounding in building a same-space matrix fails this check.
    EXPECT_EQ(working_space_matrix(space, space), kIdentityMatrix3);
    EXPECT_EQ(working_space_matrix_absolute(space, space), kIdentityMatrix3);
  }
}

TEST(WorkingSpace, AdaptedMatricesKeepWhiteWhite) {
  for (WorkingSpace source : kWorkingSpaces)
    for (WorkingSpace destination : kWorkingSpaces)
      expect_vector_near(apply_matrix3(working_space_matrix(source, destination), {1, 1, 1}),
                         {1, 1, 1}, 1e-12);
}

TEST(WorkingSpace, AdaptedMatricesMatchExactValues) {
  expect_matrix_near(working_space_matrix(WorkingSpace::Srgb, WorkingSpace::ProPhoto),
                     {{{0.52928040597612491, 0.33015298571181428, 0.14056660831206078},
                       {0.098366221970885653, 0.87346395450696901, 0.028169823522145299},
                       {0.016875340921386844, 0.11765941425612084, 0.86546524482249232}}},
                     kExact);
  // Both spaces share the blue chromaticity and D65 white. P3 blue therefore lands on pure sRGB
  // blue (third column 0, 0, 1.098), and each row still sums to one.
  expect_matrix_near(working_space_matrix(WorkingSpace::DisplayP3, WorkingSpace::Srgb),
                     {{{1.2249401762805598, -0.22494017628055996, 0},
                       {-0.042056954709688163, 1.0420569547096881, 0},
                       {-0.019637554590334432, -0.078636045550631889, 1.0982736001409663}}},
                     kExact);
}

TEST(WorkingSpace, AbsoluteMatrixKeepsTheSourceWhite) {
  // ProPhoto's D50 white is not adapted here, so it arrives in sRGB off white: red above one, blue
  // below.
  const Vector3 white = apply_matrix3(
      working_space_matrix_absolute(WorkingSpace::ProPhoto, WorkingSpace::Srgb), {1, 1, 1});
  expect_vector_near(white, {1.1764640916676266, 0.9756173227594428, 0.7217789475665163}, kExact);
}

TEST(WorkingSpace, Rec2020ToSrgbMatchesThePublishedMatrix) {
  // ITU-R BT.2087, rounded to four decimals there.
  expect_matrix_near(
      rec2020_to_srgb_matrix(),
      {{{1.6605, -0.5876, -0.0728}, {-0.1246, 1.1329, -0.0083}, {-0.0182, -0.1006, 1.1187}}}, 5e-5);
  expect_matrix_near(rec2020_to_srgb_matrix(),
                     {{{1.6604910021084345, -0.58764113878854951, -0.072849863319884883},
                       {-0.12455047452159074, 1.1328998971259603, -0.0083494226043694768},
                       {-0.018150763354905303, -0.10057889800800739, 1.1187296613629127}}},
                     kExact);
}

TEST(WorkingSpace, EncodedConversionDecodesConvertsAndEncodes) {
  const Vector3 rgb = {0.25, -0.5, 0.75};
  // The same space returns the input unchanged, negative component included.
  EXPECT_EQ(convert_encoded_rgb(WorkingSpace::AdobeRgb, WorkingSpace::AdobeRgb, rgb), rgb);
  // sRGB and Display P3 share their curve and white: sRGB green is P3 linear
  // (0.17753803…, 0.96680580…, 0.07239744…), computed exactly from the chromaticities,
  // then encoded with the sRGB curve by hand.
  const Vector3 green = convert_encoded_rgb(WorkingSpace::Srgb, WorkingSpace::DisplayP3, {0, 1, 0});
  expect_vector_near(green, {0.45840159019103016, 0.9852645833250543, 0.29829470783345857}, 1e-12);
  const Vector3 back = convert_encoded_rgb(WorkingSpace::DisplayP3, WorkingSpace::Srgb, green);
  // Converting back must return pure green, so the two directions undo each other.
  expect_vector_near(back, {0, 1, 0}, 1e-12);
}

}  // namespace
}  // namespace quib::working_space_test
