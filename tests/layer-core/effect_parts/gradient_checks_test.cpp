/*
 * Tests check_gradient on stop counts, positions and colours, check_gradient_geometry on points,
 * selector, scale and colours, and the JSON written for each geometry kind. Each table case builds
 * or changes one record and compares the result with the expected outcome; gradient cases compare
 * the error text "Invalid gradient".
 */
#include "layer-core/effect_parts/gradient_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "layer-core/effect_parts/gradient_geometry.h"
#include "tests/layer-core/effect_model/effect_test_support.h"

namespace quib::gradient_checks_test {
namespace {

using testing::srgb;

constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// All stops are the same mid grey, so only positions vary between cases.
GradientDefinition gradient_at(std::vector<float> positions) {
  GradientDefinition gradient{{}, GradientInterpolation::LinearRgb};
  for (float position : positions) gradient.stops.push_back({position, srgb(0.5f, 0.5f, 0.5f)});
  return gradient;
}

// Position i is i / (count - 1), with the last forced to exactly 1 so rounding cannot leave it
// short; a count of 3 gives 0, 0.5, 1.
std::vector<float> evenly(std::size_t count) {
  std::vector<float> positions;
  for (std::size_t i = 0; i < count; ++i)
    positions.push_back(i + 1 == count ? 1.0f : static_cast<float>(i) / static_cast<float>(count - 1));
  return positions;
}

// Accepted gradients have 2 to 32 stops, start at 0, with -0 allowed, end at 1 and increase
// strictly in between. Colour components must be finite and alpha at most 1.
TEST(CheckGradient, StopsFromZeroToOneStrictlyIncreasingWithValidColours) {
  struct Case {
    const char* name;
    GradientDefinition gradient;
    bool valid;
  };
  GradientDefinition bright = gradient_at({0, 1});
  // Index 3 is alpha.
  bright.stops[1].color.rgba[3] = 1.5f;
  GradientDefinition infinite = gradient_at({0, 1});
  infinite.stops[0].color.rgba[0] = kInfinity;
  for (const Case& c : std::vector<Case>{
           {"2 stops", gradient_at(evenly(2)), true},
           {"32 stops", gradient_at(evenly(32)), true},
           {"1 stop", gradient_at({0}), false},
           {"33 stops", gradient_at(evenly(33)), false},
           {"0, 0.5, 1", gradient_at({0, 0.5f, 1}), true},
           {"0, 0.5, 0.5, 1", gradient_at({0, 0.5f, 0.5f, 1}), false},
           {"0.1, 1", gradient_at({0.1f, 1}), false},
           {"0, 0.9", gradient_at({0, 0.9f}), false},
           {"-0, 1", gradient_at({-0.0f, 1}), true},
           {"0, 1.5, 1", gradient_at({0, 1.5f, 1}), false},
           {"0, NaN, 1", gradient_at({0, kNaN, 1}), false},
           {"0, 0.7, 0.3, 1", gradient_at({0, 0.7f, 0.3f, 1}), false},
           {"alpha 1.5", bright, false},
           {"an infinite component", infinite, false},
       }) {
    Status result = check_gradient(c.gradient);
    EXPECT_EQ(result ? "valid" : result.error(), c.valid ? "valid" : "Invalid gradient") << c.name;
  }
}

// Scale 1 with opaque black and white colours; the selector keeps its default.
GradientPlacement placement(GradientGeometryKind kind, GradientPoint first, GradientPoint second) {
  GradientPlacement record;
  record.geometry = {kind, first, second};
  record.scale = 1;
  record.colors = {{{0, 0, 0, 1}, {1, 1, 1, 1}}};
  return record;
}

// Straight points must lie at least 0.001 apart, so 0.0005 on both axes, about 0.0007, fails.
// Parallel and radial points must differ on both axes. A selector is accepted only where the
// parallel case shows it. Scale runs from 0.1 to 4096, and alpha from 0 to 1 with -0 allowed.
// Other colour components need only be finite.
TEST(CheckGradientGeometry, PointsScaleColoursAndKind) {
  using Kind = GradientGeometryKind;
  struct Case {
    const char* name;
    std::function<void(GradientPlacement&)> change;
    bool valid;
  };
  auto points = [](Kind kind, GradientPoint first, GradientPoint second) {
    return [=](GradientPlacement& p) { p.geometry = {kind, first, second}; };
  };
  for (const Case& c : std::vector<Case>{
           {"straight, 1 apart", [](GradientPlacement&) {}, true},
           {"straight, about 0.0007 apart", points(Kind::Straight, {0, 0}, {0.0005f, 0.0005f}), false},
           {"straight, 0.001 apart", points(Kind::Straight, {0, 0}, {0.001f, 0}), true},
           {"parallel, 0.001 apart on x only", points(Kind::Parallel, {0, 0}, {0.001f, 0}), false},
           {"parallel, 0.001 apart on both", points(Kind::Parallel, {0, 0}, {0.001f, -0.001f}), true},
           {"radial, 0.002 apart on both", points(Kind::Radial, {5, 5}, {5.002f, 5.002f}), true},
           // 5.001f - 5 is 0.00099993 in single precision.
           {"radial, 5 to 5.001", points(Kind::Radial, {5, 5}, {5.001f, 5.001f}), false},
           {"radial, apart on y only", points(Kind::Radial, {5, 5}, {5, 6}), false},
           {"straight with selector 1", [](GradientPlacement& p) { p.selector = 1; }, false},
           {"parallel with selector 1",
            [&](GradientPlacement& p) {
              points(Kind::Parallel, {0, 0}, {1, 1})(p);
              p.selector = 1;
            },
            true},
           {"an unknown kind", points(static_cast<Kind>(3), {0, 0}, {1, 1}), false},
           {"a NaN point", points(Kind::Straight, {kNaN, 0}, {1, 1}), false},
           {"an infinite point", points(Kind::Straight, {0, 0}, {1, kInfinity}), false},
           {"a squared distance beyond the float range", points(Kind::Straight, {0, 0}, {3e19f, 3e19f}), false},
           {"scale 0.1", [](GradientPlacement& p) { p.scale = 0.1f; }, true},
           {"scale 4096", [](GradientPlacement& p) { p.scale = 4096; }, true},
           {"scale 0.09", [](GradientPlacement& p) { p.scale = 0.09f; }, false},
           {"scale 4097", [](GradientPlacement& p) { p.scale = 4097; }, false},
           {"scale NaN", [](GradientPlacement& p) { p.scale = kNaN; }, false},
           {"alpha -0", [](GradientPlacement& p) { p.colors[1][3] = -0.0f; }, true},
           {"alpha 1.01", [](GradientPlacement& p) { p.colors[1][3] = 1.01f; }, false},
           {"alpha NaN", [](GradientPlacement& p) { p.colors[0][3] = kNaN; }, false},
           {"an infinite component", [](GradientPlacement& p) { p.colors[0][2] = -kInfinity; }, false},
           {"a large but finite component", [](GradientPlacement& p) { p.colors[0][2] = 1e30f; }, true},
       }) {
    GradientPlacement record = placement(Kind::Straight, {0, 0}, {1, 0});
    c.change(record);
    EXPECT_EQ(check_gradient_geometry(record), c.valid) << c.name;
  }
}

// Radial geometry writes only its first point, as center; whole coordinates are written with .0.
TEST(GradientGeometryWrite, RadialGeometriesLeaveTheirSecondPointOut) {
  using Kind = GradientGeometryKind;
  auto text = [](Kind kind) {
    return testing::written(serialize_gradient_geometry,
                            GradientGeometry{kind, {0.5f, -2}, {100, 0.25f}});
  };
  EXPECT_EQ(text(Kind::Straight),
            R"({"kind":"straight","start":{"x":0.5,"y":-2.0},"end":{"x":100.0,"y":0.25}})");
  EXPECT_EQ(text(Kind::Parallel),
            R"({"kind":"parallel","start":{"x":0.5,"y":-2.0},"end":{"x":100.0,"y":0.25}})");
  EXPECT_EQ(text(Kind::Radial), R"({"kind":"radial","center":{"x":0.5,"y":-2.0}})");
}

}  // namespace
}  // namespace quib::gradient_checks_test
