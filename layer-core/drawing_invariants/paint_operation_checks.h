#pragma once

#include <array>

#include "layer-core/artwork/coverage_source.h"
#include "layer-core/artwork/paint_operation.h"
#include "layer-core/authored/extent.h"
#include "layer-core/drawing/drawing_error.h"
#include "layer-core/projective/axis_box.h"
#include "layer-core/selection/selection.h"

namespace quib {

inline constexpr char kInvalidOperationPlacement[] = "Invalid paint operation placement";
inline constexpr char kTransformSqueezesPixels[] = "The transform squeezes the pixels too far";
inline constexpr char kNestedCoverageOperations[] = "Nested coverage operations";
inline constexpr char kInvalidMaskValue[] = "Invalid mask value";
inline constexpr char kCoverageTargetDiffers[] = "Coverage target differs from its use";
inline constexpr char kInvalidPaintOperation[] = "Invalid paint operation";
inline constexpr char kUnsupportedMaskOperation[] = "Unsupported mask operation";
inline constexpr char kInvalidTransform[] = "Invalid transform";

// A transform whose mapped pixels reach this many target tiles or more in one step is refused.
inline constexpr double kMaxSqueezeTiles = 16;

// A value from 0 to 1 (not NaN).
bool in_unit_interval(float value);

// An edit in progress against the extent of its target: an invertible placement, a
// transform that does not squeeze the pixels too far, nesting only where allowed, its own
// coverage, its offset, its selection and coverage target, then the checks of its kind.
// Errors are InvalidLayerOperation.
DrawingStatus validate_paint_operation(const PaintOperation& operation, Extent target);

// The domain and default coverage of a coverage, then every edit in progress on it that a
// coverage may hold, validated against its domain.
DrawingStatus validate_coverage_operations(const CoverageSource& coverage);

// An invertible matrix, a valid mesh warp when there is one, and an invertible perspective
// for a projective transform; else "Invalid transform".
DrawingStatus check_operation_transforms(const OperationKind::Transform& transform);

// Where a transform's squeeze is measured: the whole target without a selection or with an
// inverted one; otherwise the selection's bounds widened by the margin (0 counts as 1) plus
// 1, rounded outwards to whole pixels and kept inside the target (the empty box when
// nothing is left).
AxisBox transform_region(const PaintOperation& operation, const OperationKind::Transform& transform, Extent target);

// A finite scale from 0 to 2, and a paper texture (when there is one) whose placement and
// inverse translation are sound and whose source is a valid paper.
bool check_texture_reference(const PaperTextureReference& texture);

// Finite red, green and blue; alpha from 0 to 1.
bool check_color4(const std::array<float, 4>& color);

}  // namespace quib
