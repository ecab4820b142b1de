/*
 * Tests the per-space transfer curves. Scalar decode_transfer and encode_transfer are checked in
 * double against hand-computed points. The vector forms transfer_to_linear and
 * transfer_from_linear are checked for sign symmetry, the ProPhoto branch joint, float narrowing
 * and round trips.
 */
#include "layer-core/color/transfer_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quib::transfer_curve_test {
namespace {

struct CurvePoint {
  WorkingSpace space;
  double encoded;
  double linear;  // computed by hand from the curve's definition
};

const CurvePoint kCurvePoints[] = {
    {WorkingSpace::Srgb, 0.5, 0.21404114048223255},       // ((0.055 + 0.5) / 1.055)^2.4
    {WorkingSpace::Srgb, 0.04, 0.0030959752321981426},    // linear segment: 0.04 / 12.92
    {WorkingSpace::DisplayP3, 0.5, 0.21404114048223255},  // the sRGB curve
    {WorkingSpace::AdobeRgb, 0.5, 0.21775552814439456},   // 0.5^(563/256)
    {WorkingSpace::ProPhoto, 0.5, 0.2871745887492587},    // 0.5^1.8
    {WorkingSpace::ProPhoto, 0.03125, 0.001953125},       // 1/32 → 1/512 on the line
    {WorkingSpace::ProPhoto, 0.015625, 0.0009765625},     // 1/64 → 1/1024
};

TEST(TransferCurve, DecodesAndEncodesHandComputedPoints) {
  for (const auto& point : kCurvePoints) {
    SCOPED_TRACE(std::string(working_space_name(point.space)) + " " +
                 std::to_string(point.encoded));
    // Each point is checked in both directions to an absolute 1e-15.
    EXPECT_NEAR(decode_transfer(point.encoded, point.space), point.linear, 1e-15);
    EXPECT_NEAR(encode_transfer(point.linear, point.space), point.encoded, 1e-15);
  }
}

TEST(TransferCurve, NegativeValuesMirrorTheCurve) {
  for (WorkingSpace space : kWorkingSpaces) {
    SCOPED_TRACE(working_space_name(space));
    for (float v : {0.5f, 0.01f, 2.0f}) {
      const Vector3 positive = transfer_to_linear({v, v, v}, space);
      const Vector3 negative = transfer_to_linear({-v, -v, -v}, space);
      // Exact equality: a negative input must give the exact negation, not a nearby value.
      EXPECT_EQ(negative[0], -positive[0]);
      EXPECT_EQ(transfer_from_linear({-v, 0, 0}, space)[0],
                -transfer_from_linear({v, 0, 0}, space)[0]);
    }
    // Negative zero must keep its sign through decoding.
    EXPECT_TRUE(std::signbit(transfer_to_linear({-0.0f, 0, 0}, space)[0]));
  }
}

TEST(TransferCurve, ProPhotoBranchesMeetAtOneThirtySecond) {
  // 1/32 takes the linear branch and decodes to 1/512 exactly; just above it the
  // power branch gives 1/512 up to rounding.
  EXPECT_EQ(transfer_to_linear({0.03125f, 0, 0}, WorkingSpace::ProPhoto)[0], 0.001953125);
  const float above = std::nextafter(0.03125f, 1.0f);
  EXPECT_NEAR(transfer_to_linear({above, 0, 0}, WorkingSpace::ProPhoto)[0], 0.001953125, 1e-9);
  // Encoding runs the line backwards: 1/512 × 16 = 1/32 exactly.
  EXPECT_EQ(transfer_from_linear({0.001953125f, 0, 0}, WorkingSpace::ProPhoto)[0], 0.03125f);
}

TEST(TransferCurve, EncodingNarrowsTheDoubleResult) {
  // sRGB encoding of linear 0.5 is 1.055 × 0.5^(1/2.4) − 0.055 = 0.73535698305244949…,
  // which lies well inside one float interval.
  EXPECT_EQ(transfer_from_linear({0.5f, 0, 0}, WorkingSpace::Srgb)[0], 0.7353569830524495f);
}

TEST(TransferCurve, CurvesRoundTrip) {
  // Values up to 4 check that the curves extend past one; the tolerance scales with v.
  for (WorkingSpace space : kWorkingSpaces)
    for (double v : {0.001, 0.02, 0.3, 0.9, 1.0, 4.0})
      EXPECT_NEAR(decode_transfer(encode_transfer(v, space), space), v, 1e-14 * v)
          << working_space_name(space) << " " << v;
}

}  // namespace
}  // namespace quib::transfer_curve_test
