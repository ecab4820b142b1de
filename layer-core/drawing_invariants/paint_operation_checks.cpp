/*
 * Validates paint operations and coverage sources against a target extent. operation_status is the
 * core. It checks the placement inverse, the squeeze bound for transforms, the nesting rule and
 * the operation's own coverage, then the offset, the selection, the coverage target match and
 * finally the kind's own rules. coverage_status and operation_status call each other: a coverage's
 * pending edits are each checked again by operation_status against the coverage's domain. The
 * public functions convert Status to DrawingStatus through as_layer_operation.
 */
#include "layer-core/drawing_invariants/paint_operation_checks.h"

#include <cmath>

#include "layer-core/base/overloaded.h"
#include "layer-core/effect_parts/gradient_checks.h"
#include "layer-core/projective/image_affine.h"
#include "layer-core/projective/squeeze_measure.h"

namespace quib {
namespace {

bool finite(float value) { return std::isfinite(value); }

bool finite_pair(const std::array<float, 2>& values) { return finite(values[0]) && finite(values[1]); }

std::uint32_t effective_margin(const OperationKind::Transform& transform) {
  // A margin of 0 behaves as 1, so transform_region widens by at least 2.
  return transform.margin == 0 ? 1 : transform.margin;
}

AxisBox whole_target(Extent target) {
  return {0, 0, static_cast<float>(target.width), static_cast<float>(target.height)};
}

// A published revision with no pending work on the operation's own coverage.
bool idle_coverage(const PaintOperation& operation) {
  const auto& raster = operation.coverage.tiles.raster;
  return raster && raster_revision_idle(*raster);
}

// The flags and offset of an edit that works on its target in place.
bool in_place(const PaintOperation& operation) {
  // Zero offset, flags[0] set, flags[2] clear and an idle coverage raster; a coverage with no
  // raster fails.
  return operation.offset == PixelOffset{} && operation.flags[0] != 0 && operation.flags[2] == 0 &&
         idle_coverage(operation);
}

Status squeeze_check(const PaintOperation& operation, const OperationKind::Transform& transform, Extent target) {
  const AxisBox region = transform_region(operation, transform, target);
  // Without projective a default ProjectiveMatrix is used. A perspective that does not invert, a
  // mesh, or a product that cannot be composed all skip the squeeze bound.
  std::optional<ProjectiveMatrix> inverse_perspective =
      transform.projective != 0 ? invert_projective(transform.perspective) : ProjectiveMatrix{};
  if (!inverse_perspective || transform.mesh) return {};
  std::optional<ProjectiveMatrix> combined = compose_projective(*inverse_perspective, transform.matrix);
  if (!combined) return {};
  std::optional<double> measure =
      squeeze_measure(*combined, region, whole_target(target), effective_margin(transform));
  // A measure that cannot be computed fails just like one at or above kMaxSqueezeTiles.
  if (!measure || *measure >= kMaxSqueezeTiles) return fail(kTransformSqueezesPixels);
  return {};
}

bool gradient_fill_valid(const OperationKind::GradientFill& fill) {
  // The difference is checked separately, because two finite but far-apart endpoints can overflow
  // to infinity.
  const std::array<float, 2> direction = {fill.end[0] - fill.start[0], fill.end[1] - fill.start[1]};
  return finite_pair(fill.start) && finite_pair(fill.end) && fill.start != fill.end && finite_pair(direction) &&
         check_texture_reference(fill.texture) && check_gradient(fill.gradient).has_value() &&
         finite(fill.opacity) && in_unit_interval(fill.opacity);
}

// The checks of the operation's own kind.
bool kind_valid(const PaintOperation& operation) {
  using K = OperationKind;
  // Most kinds require an identity placement. Gradient placement edits, texture fills and gradient
  // fills do not test it.
  const bool identity = is_identity(operation.placement);
  return std::visit(
      Overloaded{
          [&](const K::ModeEdit&) { return identity; },
          [&](const K::NestingEdit&) { return identity; },
          [&](const K::MaskModeEdit&) { return identity; },
          [&](const K::PlainEdit&) { return identity && in_place(operation); },
          [&](const K::Transform& transform) {
            // A transform's coverage must default to 0 under a selection and to 1 without one.
            const float full = operation.selection ? 0.0f : 1.0f;
            return identity && check_operation_transforms(transform).has_value() && in_place(operation) &&
                   operation.coverage.default_coverage == full;
          },
          [&](const K::GradientPlacementEdit& edit) { return check_gradient_geometry(edit.placement); },
          [&](const K::TextureFill& fill) {
            return check_color4(fill.color) && check_texture_reference(fill.texture) &&
                   (!fill.shape || check_selection(*fill.shape).has_value());
          },
          [&](const K::GradientFill& fill) { return gradient_fill_valid(fill); },
          [&](const K::NestedDrawing& nested) { return identity && finite_pair(nested.values); },
          [&](const K::CountedNestedDrawing& counted) {
            return identity && finite_pair(counted.nested.values) && !operation.selection &&
                   operation.coverage.default_coverage == 1.0f && idle_coverage(operation);
          },
      },
      operation.op.variant);
}

// The kinds a coverage may hold: variants 2, 4 and 8, and 3 unless its mode is 1.
bool allowed_in_coverage(const OperationKind& kind) {
  using K = OperationKind;
  return std::visit(Overloaded{
                        [](const K::PlainEdit&) { return true; },
                        [](const K::Transform&) { return true; },
                        [](const K::NestedDrawing&) { return true; },
                        [](const K::MaskModeEdit& edit) { return edit.mode != 1; },
                        [](const auto&) { return false; },
                    },
                    kind.variant);
}

// Declared ahead, because coverage_status and operation_status recurse into each other.
Status operation_status(const PaintOperation& operation, Extent target);

Status coverage_status(const CoverageSource& coverage) {
  // Absent pending edits pass once the domain and default coverage are valid.
  if (!valid_extent(coverage.domain) || !in_unit_interval(coverage.default_coverage)) return fail(kInvalidMaskValue);
  if (!coverage.pending_edits) return {};
  for (const PaintOperation& operation : *coverage.pending_edits) {
    if (!allowed_in_coverage(operation.op)) return fail(kUnsupportedMaskOperation);
    TRY(operation_status(operation, coverage.domain));
  }
  return {};
}

Status operation_status(const PaintOperation& operation, Extent target) {
  if (!invert_affine(operation.placement)) return fail(kInvalidOperationPlacement);
  if (const auto* transform = std::get_if<OperationKind::Transform>(&operation.op.variant))
    TRY(squeeze_check(operation, *transform, target));
  // Only a NestingEdit may carry a coverage that itself holds pending edits.
  if (has_pending_edits(operation.coverage.pending_edits) &&
      !std::holds_alternative<OperationKind::NestingEdit>(operation.op.variant))
    return fail(kNestedCoverageOperations);
  TRY(coverage_status(operation.coverage));
  if (!offset_in_range(operation.offset)) return fail(kInvalidMaskValue);
  if (operation.selection) TRY(check_selection(*operation.selection));
  if (operation.coverage_use != operation.coverage_target) return fail(kCoverageTargetDiffers);
  if (!kind_valid(operation)) return fail(kInvalidPaintOperation);
  return {};
}

}  // namespace

// NaN compares false both ways, so it falls outside the interval.
bool in_unit_interval(float value) { return value >= 0 && value <= 1; }

DrawingStatus validate_paint_operation(const PaintOperation& operation, Extent target) {
  return as_layer_operation(operation_status(operation, target));
}

DrawingStatus validate_coverage_operations(const CoverageSource& coverage) {
  return as_layer_operation(coverage_status(coverage));
}

DrawingStatus check_operation_transforms(const OperationKind::Transform& transform) {
  const bool valid = invert_projective(transform.matrix) && (!transform.mesh || check_mesh_warp(*transform.mesh)) &&
                     (transform.projective == 0 || invert_projective(transform.perspective));
  if (valid) return {};
  return as_layer_operation(fail(kInvalidTransform));
}

AxisBox transform_region(const PaintOperation& operation, const OperationKind::Transform& transform, Extent target) {
  // Without a selection, or with an inverted one, the transform covers the whole target.
  if (!operation.selection || operation.selection->inverted) return whole_target(target);
  const Selection& selection = *operation.selection;
  const float reach = static_cast<float>(effective_margin(transform) + 1);
  const AxisBox widened = widen_box(selection_bounds(selection.shape, selection.affine), reach);
  // Example: a widened x range of -3.5 to 12.2 on a target 10 wide becomes 0 to 10. A range of
  // 15.5 to 20 becomes 15 to 10 and returns kEmptyBox.
  const AxisBox region{std::fmax(std::floor(widened.x0), 0.0f), std::fmax(std::floor(widened.y0), 0.0f),
                       std::fmin(std::ceil(widened.x1), static_cast<float>(target.width)),
                       std::fmin(std::ceil(widened.y1), static_cast<float>(target.height))};
  if (region.x0 > region.x1 || region.y0 > region.y1) return kEmptyBox;
  return region;
}

bool check_texture_reference(const PaperTextureReference& texture) {
  // Scale must be finite and within [0, 2], and a texture with no paper needs nothing more.
  if (!finite(texture.scale) || texture.scale < 0 || texture.scale > 2) return false;
  if (!texture.paper) return true;
  const ImageAffine& placement = texture.paper->placement;
  Result<NormalizedAffine> normalized = check_image_affine(placement);
  if (!normalized) return false;
  // Even a normalized placement is refused when its inverse translation comes out non-finite.
  const ImageAffine inverse = image_affine_inverse(*normalized, placement.e, placement.f);
  return std::isfinite(inverse.e) && std::isfinite(inverse.f) && check_paper_source(texture.paper->source).has_value();
}

bool check_color4(const std::array<float, 4>& color) {
  // Color channels need only be finite, while alpha must lie in [0, 1].
  return finite(color[0]) && finite(color[1]) && finite(color[2]) && in_unit_interval(color[3]);
}

}  // namespace quib
