/*
 * Checks the three selection helpers: check_selection's error texts, selection_bounds' one-unit
 * widening before the affine map, and selection_eq's comparison by value. Selections are built
 * either from contour point lists or from a coverage. Every coverage here shares one word buffer
 * and size, so only its bounds tell cases apart.
 */
#include "layer-core/selection/selection.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace quib::selection_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Contours contours(std::vector<std::vector<ContourPoint>> lists) {
  auto made = std::make_shared<std::vector<Contour>>();
  for (auto& points : lists) made->push_back(std::make_shared<const std::vector<ContourPoint>>(std::move(points)));
  return made;
}

CoverageShape coverage_in(CoverageBounds bounds) {
  // Ten zero words and the same two size arguments for every coverage, so two coverages differ
  // only in the bounds passed in.
  return std::make_shared<const SelectionCoverage>(std::make_shared<const std::vector<std::uint32_t>>(10), 8, 10,
                                                   bounds, CoverageDepth::U4);
}

// Maps success to "ok" so passing and failing cases compare as one string.
std::string status_text(const Status& status) { return status ? "ok" : status.error(); }

const std::vector<ContourPoint> kTriangle = {{1, 2}, {5, 2}, {3, 7}};

TEST(Selection, TransformThenShape) {
  struct Case {
    const char* name;
    Selection selection;
    const char* expected;
  };
  for (const Case& c : std::vector<Case>{
           {"a triangle", {contours({kTriangle}), Affine{}}, "ok"},
           {"a contour of two points", {contours({kTriangle, {{0, 0}, {1, 1}}}), Affine{}}, "Invalid selection contour"},
           {"a NaN point", {contours({{{0, 0}, {1, kNaN}, {2, 2}}}), Affine{}}, "Invalid selection contour"},
           {"a singular transform before the shape", {contours({{{0, 0}}}), Affine{0, 0, 0, 0, 0, 0}},
            "Invalid selection transform"},
           {"a coverage", {coverage_in({}), Affine{}}, "ok"},
           {"an invalid coverage", {coverage_in({0, 0, 9, 1}), Affine{}}, "Invalid selection coverage"},
       }) {
    // The one-point contour under an all-zero transform is reported as a transform error, so the
    // transform is checked before the contours.
    EXPECT_EQ(status_text(check_selection(c.selection)), c.expected) << c.name;
  }
}

TEST(Selection, BoundsWidenedByOneAndMapped) {
  // The triangle spans x 1..5 and y 2..7; widening by one gives {0, 1, 6, 8}.
  EXPECT_EQ(selection_bounds(contours({kTriangle}), Affine{}), (AxisBox{0, 1, 6, 8}));
  // The box is widened first and then mapped: x 0 and 6 scale to 0 and 12, plus 10, giving 10 and
  // 22; y 1 and 8 give 2 and 16.
  EXPECT_EQ(selection_bounds(contours({kTriangle}), Affine{2, 0, 0, 2, 10, 0}), (AxisBox{10, 2, 22, 16}));
  // A half turn maps the upper corner to the lower one.
  EXPECT_EQ(selection_bounds(contours({kTriangle}), Affine{-1, 0, 0, -1, 0, 0}), (AxisBox{-6, -8, 0, -1}));
  // A coverage box {2, 3, 4, 5} is widened by one on each side to {1, 2, 5, 6}.
  EXPECT_EQ(selection_bounds(coverage_in({2, 3, 4, 5}), Affine{}), (AxisBox{1, 2, 5, 6}));
  // A box of zero width stays empty and is not widened.
  EXPECT_EQ(selection_bounds(coverage_in({2, 3, 2, 5}), Affine{}), kEmptyBox);
  EXPECT_EQ(selection_bounds(contours({}), Affine{2, 0, 0, 2, 0, 0}), kEmptyBox);
}

TEST(Selection, EqualityByValue) {
  Selection triangle{contours({kTriangle}), Affine{}};
  Selection same{contours({kTriangle}), Affine{}};
  EXPECT_TRUE(selection_eq(triangle, same));
  same.inverted = true;
  EXPECT_FALSE(selection_eq(triangle, same));
  Selection nan_point{contours({{{0, 0}, {1, kNaN}, {2, 2}}}), Affine{}};
  // NaN never equals itself, so a selection holding a NaN point is unequal even to itself.
  EXPECT_FALSE(selection_eq(nan_point, nan_point));
  Selection covered{coverage_in({1, 1, 2, 2}), Affine{}};
  Selection other_words{coverage_in({1, 1, 2, 2}), Affine{}};
  // Separately built coverages with equal words and bounds compare equal.
  EXPECT_TRUE(selection_eq(covered, other_words));
  EXPECT_FALSE(selection_eq(covered, Selection{coverage_in({1, 1, 3, 2}), Affine{}}));
  EXPECT_FALSE(selection_eq(covered, triangle));
}

}  // namespace
}  // namespace quib::selection_test
