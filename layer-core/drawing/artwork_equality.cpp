/*
 * Compares artworks and their parts by value. artwork_eq checks identities and the root, then each
 * handle table through handle_table_eq, using std::equal_to for plain records and a per-kind
 * comparator for the others. Paint operations compare their fields and then their kind through
 * same_kind, whose nested-drawing cases recurse through nested_drawing_eq back into artwork_eq.
 * Shared metadata and preserved content are equal when they are the same pointer; otherwise they
 * compare by value, with a null side read as a default-constructed value.
 */
#include "layer-core/drawing/artwork_equality.h"

#include <algorithm>
#include <functional>

#include "layer-core/artwork/object_equality.h"
#include "layer-core/base/optional_eq.h"
#include "layer-core/base/overloaded.h"
#include "layer-core/effect_model/effect_equality.h"

namespace quib {
namespace {

// A null list holds no edits, as an empty one does.
bool same_edits(const PendingEdits& a, const PendingEdits& b) {
  // A function-local static gives both null cases one empty list to compare against.
  static const PaintOperationList kNone;
  const PaintOperationList& left = a ? *a : kNone;
  const PaintOperationList& right = b ? *b : kNone;
  // The four-iterator std::equal returns false when the lengths differ; otherwise it compares the
  // operations pairwise with paint_operation_eq.
  return std::equal(left.begin(), left.end(), right.begin(), right.end(), paint_operation_eq);
}

// Gradients and paper sources compare as the effect values that carry them.
bool same_gradient(const GradientDefinition& a, const GradientDefinition& b) {
  // Wrapping each gradient as an EffectValue reuses effect_value_eq instead of a separate gradient
  // comparison.
  return effect_value_eq(EffectValue{a}, EffectValue{b});
}

bool same_paper(const PlacedPaper& a, const PlacedPaper& b) {
  // The source is wrapped as a TextureValue so that effect_value_eq compares it as it would a
  // texture effect value.
  return a.placement == b.placement &&
         effect_value_eq(EffectValue{TextureValue{a.source}}, EffectValue{TextureValue{b.source}});
}

bool same_texture(const PaperTextureReference& a, const PaperTextureReference& b) {
  // The papers are compared through pointee_eq using same_paper.
  return a.scale == b.scale && pointee_eq(a.paper, b.paper, same_paper);
}

bool same_gradient_placement(const GradientPlacement& a, const GradientPlacement& b) {
  return a.selector == b.selector && a.geometry.kind == b.geometry.kind && a.geometry.first == b.geometry.first &&
         a.geometry.second == b.geometry.second && a.scale == b.scale && a.colors == b.colors;
}

bool same_nested(const OperationKind::NestedDrawing& a, const OperationKind::NestedDrawing& b) {
  // Compares the drawings first; that call recurses into artwork_eq.
  return pointee_eq(a.drawing, b.drawing, nested_drawing_eq) && a.selector == b.selector && a.values == b.values;
}

bool same_kind(const OperationKind& a, const OperationKind& b) {
  using K = OperationKind;
  // Equal indices mean each lambda's std::get on b names the alternative b holds, so it cannot
  // throw bad_variant_access.
  if (a.variant.index() != b.variant.index()) return false;
  return std::visit(
      Overloaded{
          [&](const K::ModeEdit& x) { return x.mode == std::get<K::ModeEdit>(b.variant).mode; },
          [&](const K::NestingEdit&) { return true; },
          [&](const K::PlainEdit&) { return true; },
          [&](const K::MaskModeEdit& x) { return x.mode == std::get<K::MaskModeEdit>(b.variant).mode; },
          [&](const K::Transform& x) {
            const auto& y = std::get<K::Transform>(b.variant);
            // The mesh goes through pointee_eq with std::equal_to, and the other fields through
            // their own ==.
            return x.projective == y.projective && x.perspective == y.perspective &&
                   pointee_eq(x.mesh, y.mesh, std::equal_to<>()) && x.matrix == y.matrix && x.margin == y.margin &&
                   x.extra == y.extra;
          },
          [&](const K::GradientPlacementEdit& x) {
            return same_gradient_placement(x.placement, std::get<K::GradientPlacementEdit>(b.variant).placement);
          },
          [&](const K::TextureFill& x) {
            const auto& y = std::get<K::TextureFill>(b.variant);
            return optional_eq(x.shape, y.shape, selection_eq) && same_texture(x.texture, y.texture) &&
                   x.color == y.color;
          },
          [&](const K::GradientFill& x) {
            const auto& y = std::get<K::GradientFill>(b.variant);
            return same_gradient(x.gradient, y.gradient) && same_texture(x.texture, y.texture) &&
                   x.start == y.start && x.end == y.end && x.opacity == y.opacity;
          },
          [&](const K::NestedDrawing& x) { return same_nested(x, std::get<K::NestedDrawing>(b.variant)); },
          [&](const K::CountedNestedDrawing& x) {
            const auto& y = std::get<K::CountedNestedDrawing>(b.variant);
            // A counted drawing also needs the same count beyond its nested comparison.
            return same_nested(x.nested, y.nested) && x.count == y.count;
          },
      },
      a.variant);
}

bool same_metadata(const std::shared_ptr<const PhotoMetadata>& a, const std::shared_ptr<const PhotoMetadata>& b) {
  static const PhotoMetadata kNone;
  // The pointer check skips the deep comparison when both sides share one metadata object; a null
  // side compares as a default-constructed PhotoMetadata.
  return a == b || photo_metadata_eq(a ? *a : kNone, b ? *b : kNone);
}

bool same_preserved(const std::shared_ptr<const PreservedContent>& a,
                    const std::shared_ptr<const PreservedContent>& b) {
  static const PreservedContent kNone;
  return a == b || preserved_content_eq(a ? *a : kNone, b ? *b : kNone);
}

}  // namespace

bool paint_source_eq(const PaintSource& a, const PaintSource& b) {
  return raster_state_eq(a.tiles, b.tiles) && a.domain == b.domain && same_edits(a.pending_edits, b.pending_edits) &&
         optional_eq(a.base, b.base, paint_base_eq) && a.color_mode == b.color_mode;
}

bool coverage_source_eq(const CoverageSource& a, const CoverageSource& b) {
  return raster_state_eq(a.tiles, b.tiles) && a.domain == b.domain && same_edits(a.pending_edits, b.pending_edits) &&
         a.default_coverage == b.default_coverage;
}

bool paint_operation_eq(const PaintOperation& a, const PaintOperation& b) {
  // The plain fields are compared first so the && chain can stop before the kind comparison, which
  // may recurse into nested drawings.
  return a.placement == b.placement && a.coverage_use == b.coverage_use &&
         a.coverage.default_coverage == b.coverage.default_coverage &&
         raster_state_eq(a.coverage.tiles, b.coverage.tiles) &&
         same_edits(a.coverage.pending_edits, b.coverage.pending_edits) &&
         optional_eq(a.selection, b.selection, selection_eq) && a.flags == b.flags &&
         a.coverage_target == b.coverage_target && a.offset == b.offset && same_kind(a.op, b.op);
}

bool nested_drawing_eq(const Drawing& a, const Drawing& b) {
  // Compares the artwork first, then the scenes through pointee_eq with std::equal_to.
  return artwork_eq(a.artwork, b.artwork) && pointee_eq(a.scene, b.scene, std::equal_to<>());
}

bool artwork_eq(const Artwork& a, const Artwork& b) {
  const auto equal = std::equal_to<>();
  // The scalar fields come first; plain tables use std::equal_to, while tables of richer records
  // use their own comparators.
  return a.drawing_identity == b.drawing_identity && a.root_composition == b.root_composition &&
         handle_table_eq(a.compositions, b.compositions, equal) && handle_table_eq(a.stacks, b.stacks, equal) &&
         handle_table_eq(a.occurrences, b.occurrences, equal) &&
         handle_table_eq(a.paint_sources, b.paint_sources, paint_source_eq) &&
         handle_table_eq(a.image_objects, b.image_objects, image_object_eq) &&
         handle_table_eq(a.vector_objects, b.vector_objects, vector_object_eq) &&
         handle_table_eq(a.coverage_sources, b.coverage_sources, coverage_source_eq) &&
         handle_table_eq(a.effects, b.effects, effect_object_eq) &&
         handle_table_eq(a.selections, b.selections, selection_eq) && handle_table_eq(a.guides, b.guides, equal) &&
         handle_table_eq(a.outputs, b.outputs, output_eq) && a.default_output == b.default_output &&
         same_metadata(a.photo_metadata, b.photo_metadata) && same_preserved(a.preserved, b.preserved);
}

}  // namespace quib
