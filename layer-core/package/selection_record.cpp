/*
 * Validates a selection's descriptor before it is written. Contour selections go through the
 * general selection check. Coverage selections need an invertible transform and a coverage whose
 * size, bounds and sample buffer agree.
 */
#include "layer-core/package/selection_record.h"

#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

bool coverage_descriptor_valid(const SelectionCoverage& coverage) {
  const CoverageBounds& bounds = coverage.bounds();
  const std::uint64_t width = coverage.width();
  const std::uint64_t height = coverage.height();
  // Each side must lie between 1 and kMaxSourceSide inclusive.
  if (width < 1 || width > kMaxSourceSide || height < 1 || height > kMaxSourceSide) return false;
  // The bounds must be ordered and lie inside the extent, and x1 and y1 may equal the width and
  // height.
  if (bounds.x0 > bounds.x1 || bounds.x1 > width || bounds.y0 > bounds.y1 || bounds.y1 > height)
    return false;
  // The buffer must hold exactly one row of words_per_row entries per pixel row; with 10 per row
  // and a height of 4, its size must be 40.
  return coverage.samples()->size() == height * words_per_row(coverage.width(), coverage.depth());
}

}  // namespace

Status validate_selection_descriptor(const Selection& selection) {
  const CoverageShape* coverage = std::get_if<CoverageShape>(&selection.shape);
  // For contours the full check is exactly the light one: the transform, then the contours.
  if (!coverage) return check_selection(selection);
  if (!invert_affine(selection.affine)) return fail(kInvalidSelectionTransform);
  if (!coverage_descriptor_valid(**coverage)) return fail(kInvalidSelectionDescriptor);
  return {};
}

}  // namespace quib
