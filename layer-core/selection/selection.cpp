/*
 * Validates, compares and bounds selections whose shape is either polygon contours or a shared
 * coverage raster. Each operation dispatches on the variant, through std::visit or get_if, to one
 * overload per shape kind. selection_bounds relies on shape_box returning kEmptyBox for a shape
 * that holds nothing.
 */
#include "layer-core/selection/selection.h"

#include <algorithm>
#include <cmath>

namespace quib {
namespace {

constexpr std::size_t kMinContourPoints = 3;

Status check_contours(const Contours& contours) {
  for (const Contour& contour : *contours) {
    // A contour needs at least three points to enclose an area; one bad contour or point fails the
    // whole selection.
    if (contour->size() < kMinContourPoints) return fail(kInvalidSelectionContour);
    for (const ContourPoint& point : *contour)
      if (!std::isfinite(point.x) || !std::isfinite(point.y)) return fail(kInvalidSelectionContour);
  }
  return {};
}

AxisBox shape_box(const Contours& contours) {
  // With no points, the loops leave the box at kEmptyBox, which selection_bounds detects.
  AxisBox box = kEmptyBox;
  for (const Contour& contour : *contours) {
    for (const ContourPoint& point : *contour) {
      box.x0 = std::fmin(box.x0, point.x);
      box.y0 = std::fmin(box.y0, point.y);
      box.x1 = std::fmax(box.x1, point.x);
      box.y1 = std::fmax(box.y1, point.y);
    }
  }
  return box;
}

AxisBox shape_box(const CoverageShape& coverage) {
  const CoverageBounds& bounds = coverage->bounds();
  // Bounds with zero width or height hold no sample, e.g. x0 = x1 = 7.
  if (bounds.x0 == bounds.x1 || bounds.y0 == bounds.y1) return kEmptyBox;
  return {static_cast<float>(bounds.x0), static_cast<float>(bounds.y0), static_cast<float>(bounds.x1),
          static_cast<float>(bounds.y1)};
}

bool same_shape(const Contours& a, const Contours& b) {
  // The lists must have equal length and each pair of contours equal points in order; contours are
  // compared by what they point to.
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const Contour& x, const Contour& y) { return *x == *y; });
}

bool same_shape(const CoverageShape& a, const CoverageShape& b) {
  // The same shared coverage short-circuits; otherwise the samples are compared by pointer first,
  // to skip a full word comparison.
  if (a == b) return true;
  return a->width() == b->width() && a->height() == b->height() && a->bounds() == b->bounds() &&
         a->depth() == b->depth() && (a->samples() == b->samples() || *a->samples() == *b->samples());
}

}  // namespace

bool selection_eq(const Selection& a, const Selection& b) {
  // The variant indexes match before std::get, so the get inside the visit cannot throw.
  if (a.inverted != b.inverted || !(a.affine == b.affine) || a.shape.index() != b.shape.index()) return false;
  return std::visit([&b](const auto& shape) { return same_shape(shape, std::get<std::remove_cvref_t<decltype(shape)>>(b.shape)); },
                    a.shape);
}

Status check_selection(const Selection& selection) {
  // The transform is checked before the shape; a coverage gets only the raster check, not the size
  // and outside-bounds checks of check_selection_coverage.
  if (!invert_affine(selection.affine)) return fail(kInvalidSelectionTransform);
  if (const Contours* contours = std::get_if<Contours>(&selection.shape)) return check_contours(*contours);
  return check_coverage_raster(*std::get<CoverageShape>(selection.shape));
}

AxisBox selection_bounds(const SelectionShape& shape, const Affine& affine) {
  const AxisBox box = std::visit([](const auto& held) { return shape_box(held); }, shape);
  if (box == kEmptyBox) return kEmptyBox;
  // Widening happens in shape space before the affine, so the one-unit margin is transformed along
  // with the box.
  return map_box(widen_box(box, 1), affine);
}

}  // namespace quib
