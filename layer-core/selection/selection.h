#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/projective/affine.h"
#include "layer-core/projective/axis_box.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {

struct ContourPoint {
  float x = 0;
  float y = 0;

  bool operator==(const ContourPoint&) const = default;
};

using Contour = std::shared_ptr<const std::vector<ContourPoint>>;
using Contours = std::shared_ptr<const std::vector<Contour>>;
using CoverageShape = std::shared_ptr<const SelectionCoverage>;

// Polygon contours, or a coverage raster.
using SelectionShape = std::variant<Contours, CoverageShape>;

// Where edits apply: a shape, its transform into document space, and whether the shape is
// inverted.
struct Selection {
  SelectionShape shape;
  Affine affine;
  bool inverted = false;
};

inline constexpr char kInvalidSelectionTransform[] = "Invalid selection transform";
inline constexpr char kInvalidSelectionContour[] = "Invalid selection contour";

// An invertible transform; contours of at least 3 points with finite coordinates; or a
// coverage that passes check_coverage_raster.
Status check_selection(const Selection& selection);

// Equal inversion and transform (by value) and equal shapes: contours point by point,
// coverages as the same shared coverage or equal extent, bounds, depth and samples.
bool selection_eq(const Selection& a, const Selection& b);

// The shape's box in target space: the box of the contour points, or of the coverage's
// bounds (empty bounds give the empty box), widened by 1 and mapped through the affine.
// The empty box stays empty.
AxisBox selection_bounds(const SelectionShape& shape, const Affine& affine);

}  // namespace quib
