/*
 * Checks a sealed drawing against fixed invariants, reading only. check_drawing_invariants runs
 * eight steps in a set order, and most walk their tables in handle order through each_live; the
 * first failing status is returned. Rule breaks become InvalidLayerOperation, identity conflicts
 * and vector chunk failures become InvalidArtwork, and a mask naming a dead coverage source
 * becomes MissingTarget. The occurrence checks read drawing.scene, using its attachment, clip and
 * parent-group tables to judge attachments and accumulated offsets.
 */
#include "layer-core/drawing_invariants/drawing_invariants.h"

#include <cmath>
#include <span>

#include "layer-core/artwork/image_placement.h"
#include "layer-core/base/invariant.h"
#include "layer-core/drawing/resource_inventory.h"
#include "layer-core/drawing_invariants/composition_admission.h"
#include "layer-core/drawing_invariants/paint_operation_checks.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_model/program_validation.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {
namespace {

DrawingStatus layer_error(std::string_view text) {
  return std::unexpected(DrawingError{DrawingError::InvalidLayerOperation{std::string(text)}});
}

DrawingStatus artwork_error(std::string text) {
  return std::unexpected(DrawingError{DrawingError::InvalidArtwork{std::move(text)}});
}

// Calls the check for every live object of the table in handle order; the first failure wins.
template <typename T, typename Check>
DrawingStatus each_live(const HandleTable<T>& table, Check check) {
  // Dead slots are skipped, and the handle order makes the reported failure deterministic.
  for (AuthoredHandle handle = 0; handle < table.slot_count(); ++handle)
    if (const T* object = table.get(handle))
      if (DrawingStatus status = check(handle, *object); !status) return status;
  return {};
}

DrawingStatus check_compositions(const Drawing& drawing) {
  // Every live composition is checked, not only the root.
  return each_live(drawing.artwork.compositions, [](AuthoredHandle, const Composition& composition) -> DrawingStatus {
    if (!valid_extent(composition.size)) return layer_error(kInvalidSourceExtent);
    // A composition that sets blend is refused when its depth is HDR.
    if (composition.blend && is_hdr(composition.depth)) return layer_error(kFloatDocumentsBlendLinear);
    if (composition.resolution) return as_layer_operation(check_resolution(*composition.resolution));
    return {};
  });
}

DrawingStatus check_identities(const Drawing& drawing) {
  // Image identity conflicts are reported before identity overlaps. A resource identity that
  // equals a graph node, preserved record or drawing identity is refused.
  if (auto images = check_image_identities(drawing.artwork); !images) return std::unexpected(images.error());
  ResourceInventory inventory;
  collect_artwork_resources(inventory, drawing.artwork);
  for (const AuthoredIdentity& identity : index_inventory_contents(inventory))
    if (drawing.scene->known_identities.contains(identity)) return artwork_error(kIdentitiesOverlap);
  return {};
}

// The published revision's planes, when the raster has one.
DrawingStatus check_published_planes(const NewRaster& tiles, Extent domain, bool coverage, SampleFormat depth,
                                     bool gray) {
  // When the revision lookup fails or yields nothing, the check passes without examining planes.
  auto published = published_revision(*tiles.raster);
  if (!published || !*published) return {};
  return as_layer_operation(check_raster_planes(***published, domain.width, domain.height, coverage, depth, gray));
}

DrawingStatus check_pending_edits(const PendingEdits& edits, Extent domain) {
  // Absent edits pass. Otherwise each operation is validated against the source's own domain, and
  // the first failure returns.
  if (!edits) return {};
  for (const PaintOperation& operation : *edits)
    if (DrawingStatus status = validate_paint_operation(operation, domain); !status) return status;
  return {};
}

DrawingStatus check_sources(const Drawing& drawing) {
  // The root's space and depth judge every paint source's base and planes. A drawing without a
  // root stops the process.
  const Composition& root = root_composition_of(drawing);
  const Artwork& artwork = drawing.artwork;
  DrawingStatus paint = each_live(artwork.paint_sources, [&](AuthoredHandle, const PaintSource& source) -> DrawingStatus {
    if (!valid_extent(source.domain)) return layer_error(kInvalidSourceExtent);
    if (source.base)
      if (DrawingStatus status = as_layer_operation(check_paint_base(*source.base, source.domain, root.space, root.depth));
          !status)
        return status;
    // Any color mode other than FullColor has its planes checked as gray.
    const bool gray = source.color_mode != ColorMode::FullColor;
    if (DrawingStatus status = check_published_planes(source.tiles, source.domain, false, root.depth, gray); !status)
      return status;
    return check_pending_edits(source.pending_edits, source.domain);
  });
  if (!paint) return paint;
  DrawingStatus images = each_live(artwork.image_objects, [](AuthoredHandle, const ImageObject& object) {
    return as_layer_operation(check_image_placement(object));
  });
  if (!images) return images;
  DrawingStatus vectors = each_live(artwork.vector_objects, [](AuthoredHandle, const VectorObject& object) -> DrawingStatus {
    // A chunk failure is reported as InvalidArtwork carrying the chunk check's own text.
    const Status& verdict = check_vector_chunks(*object.content);
    if (!verdict) return artwork_error(verdict.error());
    return {};
  });
  if (!vectors) return vectors;
  return each_live(artwork.coverage_sources, [&](AuthoredHandle, const CoverageSource& source) -> DrawingStatus {
    if (!valid_extent(source.domain)) return layer_error(kInvalidSourceExtent);
    if (DrawingStatus status = validate_coverage_operations(source); !status) return status;
    if (!in_unit_interval(source.default_coverage)) return layer_error(kInvalidDefaultCoverage);
    // Coverage planes are checked as coverage and never as gray.
    if (DrawingStatus status = check_published_planes(source.tiles, source.domain, true, root.depth, false); !status)
      return status;
    return check_pending_edits(source.pending_edits, source.domain);
  });
}

// Linear scan: true when any placed occurrence names this handle as its clip base.
bool is_placed_clip_base(const AdmittedScene& scene, AuthoredHandle handle) {
  for (std::uint32_t placed : scene.placed)
    if (placed < scene.clip_base.size() && scene.clip_base[placed] == handle) return true;
  return false;
}

DrawingStatus check_occurrence(const Drawing& drawing, AuthoredHandle handle, const Occurrence& occurrence) {
  const AdmittedScene& scene = *drawing.scene;
  const ContentKind kind = occurrence.content.kind;
  const bool group = kind == ContentKind::Stack;
  const bool selection_layer = kind == ContentKind::Selection;
  const bool pass_through = occurrence.blend == BlendMode::PassThrough;
  // NaN opacity fails the unit-interval test, and the name may not exceed 4096 in its view's size.
  if (!in_unit_interval(occurrence.opacity) || occurrence.name.view().size() > 4096)
    return layer_error(kInvalidOccurrenceValue);
  if ((kind == ContentKind::Effect || selection_layer) && occurrence.offset != PixelOffset{})
    return layer_error(kEffectsHaveNoOffset);
  if (occurrence.alpha_locked && kind != ContentKind::Paint) return layer_error(kOnlyPaintLocksAlpha);
  // Both the layer's own offset and its accumulated origin must fit. A small offset inside a
  // far-shifted group can still fail.
  if (!offset_in_range(occurrence.offset) || !offset_in_range(layer_origin(drawing.artwork, scene, handle)))
    return layer_error(kOffsetOutOfRange);
  if (occurrence.mask && mask_offset_out_of_range(drawing, handle, occurrence.mask->offset))
    return layer_error(kOffsetOutOfRange);
  if (pass_through && !group) return layer_error(kOnlyGroupsPassThrough);
  // An attached occurrence must have found a target, and an attached pass-through group is
  // refused. A free pass-through group is refused while it carries attached effects or placed
  // clipped layers.
  if (occurrence.attachment != Attachment::None) {
    if (!scene.attached_to[handle] && !scene.clip_base[handle]) return layer_error(kAttachmentNeedsTarget);
    if (group && pass_through) return layer_error(kReleaseAttachments);
  } else if (group && pass_through && (!scene.attachments[handle].empty() || is_placed_clip_base(scene, handle))) {
    return layer_error(kReleaseAttachments);
  }
  if (selection_layer) {
    // A selection layer must be fully plain: no mask, Normal blend, no alpha lock, opacity exactly
    // 1, visible, no reference. Because it cannot have a mask, the mask-source check below is
    // skipped for it.
    const bool plain = !occurrence.mask && occurrence.blend == BlendMode::Normal && !occurrence.alpha_locked &&
                       occurrence.opacity == 1.0f && occurrence.visible && !occurrence.reference;
    if (!plain) return layer_error(kSelectionLayersHoldNoArtwork);
    return {};
  }
  if (occurrence.mask && !drawing.artwork.coverage_sources.get(occurrence.mask->source))
    return std::unexpected(
        DrawingError{DrawingError::MissingTarget{PaintTarget{PaintTarget::Kind::Coverage, occurrence.mask->source}}});
  return {};
}

DrawingStatus check_occurrences(const Drawing& drawing) {
  return each_live(drawing.artwork.occurrences, [&](AuthoredHandle handle, const Occurrence& occurrence) {
    return check_occurrence(drawing, handle, occurrence);
  });
}

DrawingStatus check_effects_and_selections(const Drawing& drawing) {
  DrawingStatus effects = each_live(drawing.artwork.effects, [](AuthoredHandle, const EffectObject& effect) {
    return as_layer_operation(check_effect_spatial_reference(effect));
  });
  if (!effects) return effects;
  return each_live(drawing.artwork.selections, [](AuthoredHandle, const Selection& selection) {
    return as_layer_operation(check_selection(selection));
  });
}

DrawingStatus check_guides(const Drawing& drawing) {
  std::vector<Ruler> rulers;
  // Rulers from all live guide objects are pooled, so validate_rulers judges them as one set
  // rather than per guide object.
  for (const auto& slot : drawing.artwork.guides.slots())
    if (slot.object) rulers.insert(rulers.end(), slot.object->rulers.begin(), slot.object->rulers.end());
  return as_ruler_error(validate_rulers(rulers));
}

bool context_valid(const Artwork& artwork, const CaptureContext& context) {
  // The context value must be finite. When effect phases are present, each must name a live effect
  // and carry a finite phase.
  if (!std::isfinite(context.value)) return false;
  if (!context.effect_phases) return true;
  for (const EffectPhase& pair : *context.effect_phases)
    if (!artwork.effects.get(pair.effect) || !std::isfinite(pair.phase)) return false;
  return true;
}

bool proof_valid(const ProofSettings& proof) {
  // Paper simulation requires black-ink simulation, and black point compensation is refused with
  // absolute colorimetric intent.
  return proof.name.view().size() <= 1024 && (!proof.simulate_paper || proof.simulate_black_ink) &&
         !(proof.black_point_compensation && proof.intent == RenderingIntent::AbsoluteColorimetric);
}

DrawingStatus check_outputs(const Drawing& drawing) {
  return each_live(drawing.artwork.outputs, [&](AuthoredHandle, const Output& output) -> DrawingStatus {
    if (!check_sdr_rendition(output.sdr)) return layer_error(kInvalidSdrRendition);
    if (!context_valid(drawing.artwork, output.context)) return layer_error(kInvalidOutputContext);
    if (output.proof && !proof_valid(*output.proof)) return layer_error(kInvalidProofRecipe);
    return {};
  });
}

DrawingStatus check_metadata(const Drawing& drawing) {
  return as_layer_operation(check_photo_metadata_blocks(*drawing.artwork.photo_metadata));
}

// NaN and infinity fail isfinite, and zero or negative sides are refused.
bool finite_extent_side(double side) { return std::isfinite(side) && side > 0 && side <= kMaxExtentSide; }

}  // namespace

const Composition& root_composition_of(const Drawing& drawing) {
  const Composition* root = drawing.artwork.compositions.get(drawing.artwork.root_composition);
  if (!root) invariant_failed("published composition");
  return *root;
}

std::expected<ImageIdentityMap, DrawingError> check_image_identities(const Artwork& artwork) {
  ResourceInventory inventory;
  collect_artwork_resources(inventory, artwork);
  ImageIdentityMap images;
  for (const ContentRef* image : inventory.placed_images) {
    // The first occurrence of an identity is stored. A later one with equal content passes, while
    // one whose content differs by raster_content_eq is refused.
    auto [entry, inserted] = images.emplace(image->identity, image->content);
    if (!inserted && !raster_content_eq(ContentRef{entry->second, entry->first}, *image))
      return std::unexpected(DrawingError{DrawingError::InvalidArtwork{kConflictingImageIdentity}});
  }
  return images;
}

Status check_effect_spatial_reference(const EffectObject& effect) {
  TRY(validate_effect_program(*effect.program, effect.values));
  // The spatial reference must be present exactly when the program needs it, so an
  // absent-but-needed reference and a present-but-unneeded one both fail.
  if (effect.spatial.has_value() != effect_needs_spatial_reference(*effect.program))
    return fail(kUnexpectedSpatialReference);
  if (!effect.spatial) return {};
  if (!check_image_affine_inverse(effect.spatial->mapping)) return fail(kInvalidSpatialMapping);
  if (!finite_extent_side(effect.spatial->width) || !finite_extent_side(effect.spatial->height))
    return fail(kInvalidReferenceExtent);
  return {};
}

bool mask_offset_out_of_range(const Drawing& drawing, AuthoredHandle occurrence, PixelOffset offset) {
  if (!offset_in_range(offset)) return true;
  // An occurrence with no mask, or one that is not live, has no origin and counts as out of range.
  std::optional<PixelOffset> origin = mask_origin(drawing.artwork, *drawing.scene, occurrence);
  return !origin || !offset_in_range(*origin);
}

DrawingStatus check_drawing_invariants(const Drawing& drawing) {
  using Step = DrawingStatus (*)(const Drawing&);
  // The order decides which error a drawing with several defects reports; the earliest failing
  // step wins.
  constexpr Step steps[] = {check_compositions, check_metadata, check_identities, check_sources,
                            check_occurrences, check_effects_and_selections, check_guides, check_outputs};
  for (Step step : steps)
    if (DrawingStatus status = step(drawing); !status) return status;
  return {};
}

}  // namespace quib
