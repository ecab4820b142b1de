/*
 * Table-driven tests of the paint-operation validator. Each case starts from a valid in-place
 * transform or plain edit, changes one or a few fields, and run_cases checks what
 * validate_paint_operation returns against a 4096 x 4096 target: either "ok" or the expected error
 * text. Every failure must also be an InvalidLayerOperation. The cases cover transform squeeze,
 * mesh, perspective and in-place rules, as well as coverage domain, default coverage, offset,
 * selection and gradient checks, and operations nested in a coverage's pending edits.
 * validate_coverage_operations is checked on a coverage source against its own domain, and
 * transform_region is checked for how it widens a selection's bounds by the margin and clamps them
 * to the target.
 */
#include "layer-core/drawing_invariants/paint_operation_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

namespace quib::paint_operation_checks_test {
namespace {

using K = OperationKind;

// Quiet NaN, used as a default coverage that no numeric range contains; the case expects it to be
// refused.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Every case is validated against this extent, and idle_coverage gives coverages the same domain,
// so the defaults agree and only each case's change can fail.
constexpr Extent kTarget{4096, 4096};

// Uniform scale with factor on the first two diagonal places and 1 on the last; scale(0.001f) maps
// 4096 pixels to about 4.1, which the squeeze check refuses.
ProjectiveMatrix scale(float factor) { return ProjectiveMatrix{{factor, 0, 0, 0, factor, 0, 0, 0, 1}}; }

// A coverage of the target's size with an idle raster.
CoverageSource idle_coverage(float default_coverage = 1) {
  // The domain equals kTarget and the raster revision is fresh, so an unchanged coverage passes
  // against the target.
  return CoverageSource{new_raster_revision(RasterRevision{}), kTarget, nullptr, default_coverage};
}

// An affine transform that works on its target in place: valid against kTarget.
PaintOperation transform_operation(ProjectiveMatrix matrix = {}) {
  PaintOperation operation;
  // Only the matrix is set; the other fields keep zero, empty or null values, which the identity
  // case shows are accepted.
  operation.op.variant = K::Transform{0, {}, nullptr, matrix, 0, 0};
  operation.coverage = idle_coverage();
  // The cases treat {1, 0, 0} as in place; setting the last flag to 1 gives the "not in place"
  // failure.
  operation.flags = {1, 0, 0};
  return operation;
}

// An edit without parameters that works in place: valid inside a coverage of kTarget.
PaintOperation plain_operation() {
  // Reuses the valid transform's coverage and flags and swaps only the operation kind, so a plain
  // edit differs from it in nothing else.
  PaintOperation operation = transform_operation();
  operation.op.variant = K::PlainEdit{};
  return operation;
}

Selection triangle(std::vector<ContourPoint> points, bool inverted = false) {
  // The contour is shared and const, so copies of the Selection, such as copies of kInside, point
  // to the same points.
  auto contour = std::make_shared<const std::vector<ContourPoint>>(std::move(points));
  return Selection{std::make_shared<const std::vector<Contour>>(std::vector<Contour>{contour}), Affine{}, inverted};
}

// Lies well inside the 4096 target, with bounds (1000, 1000) to (1100, 1100); the region test
// widens these bounds.
const Selection kInside = triangle({{1000, 1000}, {1100, 1000}, {1050, 1100}});

// std::get throws std::bad_variant_access if the operation holds another kind, so call this only
// on operations built by transform_operation.
K::Transform& transform_of(PaintOperation& operation) { return std::get<K::Transform>(operation.op.variant); }

PendingEdits edits(std::vector<PaintOperation> operations) {
  return std::make_shared<const PaintOperationList>(std::move(operations));
}

GradientDefinition black_to_white() {
  return GradientDefinition{{{0, RgbColor{WorkingSpace::Srgb, {0, 0, 0, 1}, std::nullopt}},
                             {1, RgbColor{WorkingSpace::Srgb, {1, 1, 1, 1}, std::nullopt}}}};
}

PaintOperation gradient_fill(std::array<float, 2> start, std::array<float, 2> end) {
  // Built on plain_operation so its coverage and flags are already valid and only the gradient's
  // own values can fail.
  PaintOperation operation = plain_operation();
  operation.op.variant = K::GradientFill{black_to_white(), {}, start, end, 1};
  return operation;
}

std::string status_text(const DrawingStatus& status) {
  // Maps a status to "ok" or its error text, so expectations compare plain strings.
  return status ? "ok" : drawing_error_text(status.error());
}

struct Case {
  const char* name;
  std::function<PaintOperation()> make;
  const char* expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // make() builds a fresh operation for each case, so no case sees another's changes.
    DrawingStatus status = validate_paint_operation(c.make(), kTarget);
    EXPECT_EQ(status_text(status), c.expected) << c.name;
    if (!status) {
      // A matching text is not enough: every failing case must also carry the
      // InvalidLayerOperation variant.
      EXPECT_TRUE(std::holds_alternative<DrawingError::InvalidLayerOperation>(status.error().variant)) << c.name;
    }
  }
}

TEST(PaintOperationChecks, TransformsAndTheirSqueeze) {
  run_cases({
      {"an identity transform", [] { return transform_operation(); }, "ok"},
      {"a singular placement before everything else",
       [] {
         // Several faults at once: a squeezing scale, a 0-wide domain and a maximal offset, plus a
         // zero placement. The expected text shows the placement check is reported before all of
         // them.
         PaintOperation operation = transform_operation(scale(0.001f));
         operation.placement = Affine{0, 0, 0, 0, 0, 0};
         operation.coverage.domain = {0, 10};
         operation.offset = {std::numeric_limits<std::int64_t>::max(), 0};
         return operation;
       },
       "Invalid paint operation placement"},
      {"a 1/1000 scale", [] { return transform_operation(scale(0.001f)); },
       "The transform squeezes the pixels too far"},
      {"a 1/1000 scale under a mesh warp skips the squeeze",
       [] {
         PaintOperation operation = transform_operation(scale(0.001f));
         // With a 16-point mesh the same 1/1000 scale passes, so the squeeze is not measured under
         // a mesh; the next case shows 15 points are refused.
         transform_of(operation).mesh =
             std::make_shared<const MeshWarp>(MeshWarp{{0, 1}, {0, 1}, std::vector<MeshPoint>(16), Affine{}});
         return operation;
       },
       "ok"},
      {"a mesh warp with 15 control points",
       [] {
         PaintOperation operation = transform_operation();
         transform_of(operation).mesh =
             std::make_shared<const MeshWarp>(MeshWarp{{0, 1}, {0, 1}, std::vector<MeshPoint>(15), Affine{}});
         return operation;
       },
       "Invalid paint operation"},
      {"a selection wholly outside the target",
       [] {
         PaintOperation operation = transform_operation();
         // Placed wholly at negative coordinates, outside the target.
         operation.selection = triangle({{-900, -900}, {-800, -900}, {-850, -800}});
         // With zero default coverage the outside triangle gets the squeeze error even under an
         // identity matrix; the inverted copy in the next case measures the whole target and
         // passes.
         operation.coverage.default_coverage = 0;
         return operation;
       },
       "The transform squeezes the pixels too far"},
      {"an inverted selection outside the target measures the whole target",
       [] {
         PaintOperation operation = transform_operation();
         operation.selection = triangle({{-900, -900}, {-800, -900}, {-850, -800}}, true);
         operation.coverage.default_coverage = 0;
         return operation;
       },
       "ok"},
      {"a selection with full default coverage",
       [] {
         PaintOperation operation = transform_operation();
         // A selection while the default coverage stays 1 is refused.
         operation.selection = kInside;
         return operation;
       },
       "Invalid paint operation"},
      {"a projective transform with a singular perspective",
       [] {
         PaintOperation operation = transform_operation();
         K::Transform& transform = transform_of(operation);
         transform.projective = 1;
         // The second row is twice the first, so the perspective's determinant is 0.
         transform.perspective = ProjectiveMatrix{{1, 2, 3, 2, 4, 6, 0, 0, 1}};
         return operation;
       },
       "Invalid paint operation"},
      {"a projective transform that undoes its perspective",
       [] {
         PaintOperation operation = transform_operation(scale(0.5f));
         K::Transform& transform = transform_of(operation);
         transform.projective = 1;
         // Matrix and perspective are both scale 0.5; per the case name the perspective is undone,
         // leaving no net squeeze, so this passes where a lone 1/1000 scale fails.
         transform.perspective = scale(0.5f);
         return operation;
       },
       "ok"},
      {"a transform that is not in place",
       [] {
         PaintOperation operation = transform_operation();
         // Only the last flag changes from the in-place pattern.
         operation.flags = {1, 0, 1};
         return operation;
       },
       "Invalid paint operation"},
  });
}

TEST(PaintOperationChecks, CoverageOffsetSelectionAndTarget) {
  // Turns a change into a maker that applies it to a fresh plain edit each time it runs.
  auto with = [](std::function<void(PaintOperation&)> change) {
    return [change] {
      PaintOperation operation = plain_operation();
      change(operation);
      return operation;
    };
  };
  // These cases show the range checks. A domain of 0 on either side fails, and so does a width of
  // 131073. An offset component of 16777217 fails the range check with "Invalid mask value", while
  // -16777216 passes the range check and fails only the in-place check.
  run_cases({
      {"a plain edit", with([](PaintOperation&) {}), "ok"},
      {"a coverage domain of 0 x 10", with([](PaintOperation& o) { o.coverage.domain = {0, 10}; }),
       "Invalid mask value"},
      {"a coverage domain of 131073 x 1", with([](PaintOperation& o) { o.coverage.domain = {131073, 1}; }),
       "Invalid mask value"},
      {"a default coverage of 1.5", with([](PaintOperation& o) { o.coverage.default_coverage = 1.5f; }),
       "Invalid mask value"},
      {"a NaN default coverage", with([](PaintOperation& o) { o.coverage.default_coverage = kNaN; }),
       "Invalid mask value"},
      {"an offset of 16777217", with([](PaintOperation& o) { o.offset = {0, 16777217}; }), "Invalid mask value"},
      {"an offset of -16777216 is in range, but not in place",
       with([](PaintOperation& o) { o.offset = {-16777216, 0}; }), "Invalid paint operation"},
      {"a use that differs from the target", with([](PaintOperation& o) { o.coverage_use = 1; }),
       "Coverage target differs from its use"},
      {"a selection with a singular transform",
       with([](PaintOperation& o) {
         o.selection = kInside;
         // Same as the differing-use case below except for the all-zero affine, so the selection
         // transform is checked before the coverage use is compared.
         o.selection->affine = Affine{0, 0, 0, 0, 0, 0};
         o.coverage_use = 1;
       }),
       "Invalid selection transform"},
      {"a selection contour of two points",
       with([](PaintOperation& o) { o.selection = triangle({{0, 0}, {1, 1}}); }), "Invalid selection contour"},
      {"a selection with a differing use",
       with([](PaintOperation& o) {
         o.selection = kInside;
         o.coverage_use = 1;
       }),
       "Coverage target differs from its use"},
      {"a gradient from a point to itself", [] { return gradient_fill({3, 3}, {3, 3}); }, "Invalid paint operation"},
      {"a gradient from (0, 0) to (0, 1)", [] { return gradient_fill({0, 0}, {0, 1}); }, "ok"},
      {"a gradient with an opacity above 1",
       [] {
         PaintOperation operation = gradient_fill({0, 0}, {0, 1});
         // Only the opacity differs from the passing (0, 0) to (0, 1) gradient.
         std::get<K::GradientFill>(operation.op.variant).opacity = 1.5f;
         return operation;
       },
       "Invalid paint operation"},
  });
}

TEST(PaintOperationChecks, NestedAndMaskOperations) {
  // The inner list is captured by value, so each call of the maker rebuilds the same pending edits
  // under a fresh plain operation of the given kind.
  auto nesting = [](K kind, std::vector<PaintOperation> inner) {
    return [kind, inner] {
      PaintOperation operation = plain_operation();
      operation.op = kind;
      operation.coverage.pending_edits = edits(inner);
      return operation;
    };
  };
  // An operation of the given kind with no pending edits, used as an inner edit.
  auto inside = [](K kind) {
    PaintOperation operation = plain_operation();
    operation.op = kind;
    return operation;
  };
  PaintOperation moved = plain_operation();
  // Translation e of 5 makes this plain edit fail when it is validated as an inner edit.
  moved.placement.e = 5;
  PaintOperation inner_mode_edit = inside(K{K::MaskModeEdit{0}});
  // Same move on a mask mode edit of mode 0; it fails like the moved plain edit, while mode 1 is
  // refused outright as unsupported.
  inner_mode_edit.placement.e = 5;
  run_cases({
      {"a mode edit holding edits", nesting(K{K::ModeEdit{0}}, {plain_operation()}), "Nested coverage operations"},
      {"a nesting edit holding an edit", nesting(K{K::NestingEdit{}}, {plain_operation()}), "ok"},
      {"a nesting edit whose inner edit fails", nesting(K{K::NestingEdit{}}, {moved}), "Invalid paint operation"},
      {"a nesting edit holding a mode edit", nesting(K{K::NestingEdit{}}, {inside(K{K::ModeEdit{0}})}),
       "Unsupported mask operation"},
      {"a nesting edit holding a nesting edit", nesting(K{K::NestingEdit{}}, {inside(K{K::NestingEdit{}})}),
       "Unsupported mask operation"},
      {"a mask mode edit of mode 1 inside a coverage",
       nesting(K{K::NestingEdit{}}, {inside(K{K::MaskModeEdit{1}})}), "Unsupported mask operation"},
      {"a mask mode edit of mode 0 is validated like any edit",
       nesting(K{K::NestingEdit{}}, {inner_mode_edit}), "Invalid paint operation"},
      {"a gradient fill inside a coverage",
       nesting(K{K::NestingEdit{}}, {gradient_fill({0, 0}, {0, 1})}), "Unsupported mask operation"},
  });

  // A coverage source is checked the same way, against its own domain.
  CoverageSource mask = idle_coverage();
  // One CountedNestedDrawing among the edits makes the list unsupported, even though a valid plain
  // edit comes first.
  mask.pending_edits = edits({plain_operation(), inside(K{K::CountedNestedDrawing{}})});
  EXPECT_EQ(status_text(validate_coverage_operations(mask)), "Unsupported mask operation");
  mask.pending_edits = edits({plain_operation(), transform_operation()});
  EXPECT_EQ(status_text(validate_coverage_operations(mask)), "ok");
  // Shrinking the domain to 16 x 16 keeps the same in-place edits valid.
  mask.domain = {16, 16};
  EXPECT_EQ(status_text(validate_coverage_operations(mask)), "ok");
  // Back at the full domain, a lone 1/1000 transform gets the same squeeze error as at the top
  // level.
  mask.pending_edits = edits({transform_operation(scale(0.001f))});
  mask.domain = kTarget;
  EXPECT_EQ(status_text(validate_coverage_operations(mask)), "The transform squeezes the pixels too far");
}

TEST(PaintOperationChecks, TransformRegionWidenedByTheWholeMargin) {
  struct Case {
    std::uint8_t margin;
    AxisBox expected;
  };
  // The triangle's bounds widened by 1 are (999, 999) to (1101, 1101); the region adds the
  // margin (0 counts as 1) plus 1, also for margins of 128 and more.
  for (const Case& c : {Case{0, {997, 997, 1103, 1103}}, Case{1, {997, 997, 1103, 1103}},
                        Case{127, {871, 871, 1229, 1229}}, Case{200, {798, 798, 1302, 1302}},
                        Case{255, {743, 743, 1357, 1357}}}) {
    // Worked numbers: margin 127 gives 999 - 127 - 1 = 871 and 1101 + 127 + 1 = 1229. Margin 255
    // gives 743 and 1357. Margins 0 and 1 both give 997 and 1103.
    PaintOperation operation = transform_operation();
    operation.selection = kInside;
    transform_of(operation).margin = c.margin;
    EXPECT_EQ(transform_region(operation, transform_of(operation), kTarget), c.expected) << int{c.margin};
  }
  // Kept inside the target.
  PaintOperation corner = transform_operation();
  // Bounds x 0..4096 and y 0..10 widen by 1 and then by 2 to x -3..4099 and y -3..13; clamping to
  // the target leaves 0..4096 and 0..13.
  corner.selection = triangle({{0, 0}, {4096, 0}, {0, 10}});
  EXPECT_EQ(transform_region(corner, transform_of(corner), kTarget), (AxisBox{0, 0, 4096, 13}));
}

}  // namespace
}  // namespace quib::paint_operation_checks_test
