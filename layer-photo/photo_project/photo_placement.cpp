/*
 * Builds a new drawing around a decoded photo. The source is validated and matched to a working
 * space, the root composition takes the photo's resolution, space and depth, the photo becomes the
 * base of the drawing's paint source, and the default paper layer is removed before the drawing is
 * admitted against placement limits. validate_placed_sources repeats the per-photo checks for
 * every photo in a drawing against its root's space and depth.
 */
#include "layer-photo/photo_project/photo_placement.h"

#include <algorithm>
#include <set>

#include "layer-photo/icc/source_conversion_plan.h"
#include "layer-photo/photo/working_space_match.h"
#include "layer-core/artwork/effect_object.h"
#include "layer-core/base/invariant.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/drawing_lifecycle/drawing_admission.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/drawing_lifecycle/new_drawing.h"

namespace quib {
namespace {

// An HDR source needs an HDR document depth. The conversion to the working space is planned only
// so that its error is passed on.
Status check_source_for_document(const DecodedSource& source, WorkingSpace space, SampleFormat depth) {
  TRY(validate_decoded_source(source));
  if (!is_hdr(depth) && is_hdr(source.description.sample_format)) return fail(kHdrPlacementNeedsHdrDocument);
  TRY(plan_source_conversion(source.description, space, false, RenderingIntent::RelativeColorimetric));
  return {};
}

void set_root_settings(Artwork& artwork, const DecodedSource& source, WorkingSpace space, SampleFormat depth) {
  Composition* root = artwork.compositions.object_mut(artwork.root_composition);
  if (!root) invariant_failed("root composition");
  // A resolution unit of None leaves the root without a resolution.
  root->resolution = source.resolution.unit == ResolutionUnit::None ? std::nullopt
                                                                   : std::optional(source.resolution);
  root->space = space;
  root->depth = depth;
  // Blending is turned on only for depths that are not HDR.
  root->blend = !is_hdr(depth);
}

void set_paint_base(Drawing& drawing, DecodedSource source) {
  const std::optional<PaintTarget>& target = drawing.editing.paint_target;
  // new_drawing must provide a paint target of kind Paint that resolves to a paint source, or an
  // invariant fails.
  if (!target || target->kind != PaintTarget::Kind::Paint) invariant_failed("new drawing paints on a paint source");
  PaintSource* paint = drawing.artwork.paint_sources.object_mut(target->handle);
  if (!paint) invariant_failed("new drawing's paint source");
  paint->base = PaintBase{new_raster_content(std::make_shared<const DecodedSource>(std::move(source))), {}, false};
}

// The bottom entry of the root stack when it shows the default paper.
std::optional<AuthoredHandle> default_paper_layer(const Artwork& artwork, const Stack& stack) {
  // The bottom of the stack is its last entry.
  if (stack.entries.empty()) return std::nullopt;
  const AuthoredHandle bottom = stack.entries.back();
  const Occurrence* occurrence = artwork.occurrences.get(bottom);
  if (!occurrence || occurrence->content.kind != ContentKind::Effect) return std::nullopt;
  const EffectObject* effect = artwork.effects.get(occurrence->content.handle);
  if (!effect || !is_default_paper(*effect->program)) return std::nullopt;
  return bottom;
}

}  // namespace

std::expected<Drawing, DrawingError> drop_default_paper(Drawing drawing) {
  Artwork& artwork = drawing.artwork;
  const Composition& root = root_composition_of(drawing);
  const Stack* stack = artwork.stacks.get(root.result);
  // Without a root stack, or without default paper at its bottom, the drawing is returned
  // unchanged.
  if (!stack) return drawing;
  const std::optional<AuthoredHandle> paper = default_paper_layer(artwork, *stack);
  if (!paper) return drawing;
  // This lookup cannot fail, because default_paper_layer already found the occurrence.
  const AuthoredHandle paper_effect = artwork.occurrences.get(*paper)->content.handle;
  Stack* root_stack = artwork.stacks.object_mut(root.result);
  if (!root_stack) invariant_failed("root stack");
  // The stack entry, its occurrence and the effect it shows are removed together before the
  // artwork is sealed again.
  std::erase(root_stack->entries, *paper);
  artwork.occurrences.take_object(*paper);
  artwork.effects.take_object(paper_effect);
  // Sealing takes only the artwork, so on success the editing state is carried over from the old
  // drawing.
  std::expected<Drawing, DrawingError> resealed = seal_drawing(std::move(artwork));
  if (resealed) resealed->editing = std::move(drawing.editing);
  return resealed;
}

Status validate_placed_sources(const Drawing& drawing) {
  const Composition& root = root_composition_of(drawing);
  std::set<AuthoredIdentity> visited;
  auto check = [&](const ContentRef& image) -> Status {
    // Each content identity is checked once, even when several paint sources or image objects
    // share it.
    if (!visited.insert(image.identity).second) return {};
    const DecodedSource* source = image.content->photo();
    // Content that is not a photo needs no check.
    if (!source) return {};
    return check_source_for_document(*source, root.space, root.depth);
  };
  for (const auto& slot : drawing.artwork.paint_sources.slots())
    if (slot.object && slot.object->base) TRY(check(slot.object->base->image));
  for (const auto& slot : drawing.artwork.image_objects.slots())
    if (slot.object) TRY(check(slot.object->image));
  return {};
}

Result<Drawing> place_photo_in_document(DecodedSource source, PhotoMetadata metadata, SharedText layer_name,
                                        SampleFormat depth) {
  TRY(validate_decoded_source(source));
  if (!is_hdr(depth) && is_hdr(source.description.sample_format)) return fail(kHdrPlacementNeedsHdrDocument);
  // A source with no matching working space falls back to ProPhoto.
  const WorkingSpace space = TRY(match_working_space(source.description)).value_or(WorkingSpace::ProPhoto);
  Drawing drawing = new_drawing(source.width, source.height, new_random_identity(), std::move(layer_name), SharedText(""));
  set_root_settings(drawing.artwork, source, space, depth);
  drawing.artwork.photo_metadata = std::make_shared<const PhotoMetadata>(std::move(metadata));
  set_paint_base(drawing, std::move(source));
  // A sealing error is turned into its text.
  auto dropped = drop_default_paper(std::move(drawing));
  if (!dropped) return fail(drawing_error_text(dropped.error()));
  TRY(admit_drawing(*dropped, kPlacementLimits));
  // Runs after admission and checks the photo just placed against the root settings the drawing
  // was given.
  TRY(validate_placed_sources(*dropped));
  return std::move(*dropped);
}

}  // namespace quib
