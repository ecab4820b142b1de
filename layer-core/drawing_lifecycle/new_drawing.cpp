/*
 * Builds a fresh drawing: a blank artwork, an empty full-color paint source shown by a paint
 * layer, and the built-in paper effect shown by a paper layer. Both layers go into the root
 * composition's stack before sealing. The editing state is set only after sealing. Every step is
 * expected to succeed, and any failure ends in invariant_failed with a short reason.
 */
#include "layer-core/drawing_lifecycle/new_drawing.h"

#include <utility>

#include "layer-core/artwork/paint_operation.h"
#include "layer-core/base/invariant.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/memory/memory_accounting.h"

namespace quib {
namespace {

// Reserves a handle for a new identity and installs the object there.
template <typename T>
AuthoredHandle add_object(HandleTable<T>& table, T object, std::string_view failure) {
  // A handle is reserved for a new random identity, then the object is installed there. Failure at
  // either step is an internal error, so callers never receive a failed handle.
  Result<AuthoredHandle> handle = table.reserve_handle(new_random_identity());
  if (!handle || !table.install_object(*handle, std::move(object))) invariant_failed(failure);
  return *handle;
}

Occurrence new_layer(ContentKind kind, AuthoredHandle handle, SharedText name) {
  Occurrence occurrence;
  occurrence.content = OccurrenceContent{kind, handle};
  occurrence.name = std::move(name);
  return occurrence;
}

PaintSource new_paint_source(Extent domain) {
  // The first revision gets fresh plane records. The source starts with an empty operation list
  // and in FullColor.
  RasterRevision first;
  first.plane_records = new_revision_planes();
  return PaintSource{new_raster_revision(std::move(first)), domain,
                     std::make_shared<const PaintOperationList>(), std::nullopt, ColorMode::FullColor};
}

EffectObject new_default_paper(std::uint32_t width, std::uint32_t height) {
  // The paper is found by name in the built-in filter catalog and built with its default
  // parameters at the document size.
  const EffectDefinition* paper = find_catalog_entry(builtin_filter_catalog(), "paper");
  if (!paper) invariant_failed("built-in paper program");
  return new_effect_object(effect_with_defaults(paper->program), width, height);
}

}  // namespace

Drawing new_drawing(std::uint32_t width, std::uint32_t height, AuthoredIdentity drawing_identity,
                    SharedText paint_name, SharedText paper_name) {
  Result<Artwork> base = new_artwork(width, height);
  if (!base) invariant_failed("valid composition extent");
  Artwork artwork = std::move(*base);
  artwork.drawing_identity = drawing_identity;

  const AuthoredHandle paint_source =
      add_object(artwork.paint_sources, new_paint_source(Extent{width, height}), "new paint store");
  const AuthoredHandle paint_layer = add_object(
      artwork.occurrences, new_layer(ContentKind::Paint, paint_source, std::move(paint_name)), "new occurrence store");
  // Effects are inserted in one call with an identity, not through add_object's
  // reserve-then-install.
  Result<AuthoredHandle> paper = artwork.effects.insert_object(new_random_identity(), new_default_paper(width, height));
  if (!paper) invariant_failed("new effect store");
  const AuthoredHandle paper_layer = add_object(
      artwork.occurrences, new_layer(ContentKind::Effect, *paper, std::move(paper_name)), "new occurrence store");

  const Composition* root = artwork.compositions.get(artwork.root_composition);
  if (!root) invariant_failed("root composition");
  Stack* stack = artwork.stacks.object_mut(root->result);
  if (!stack) invariant_failed("root stack");
  // The paint layer comes first and the paper second, replacing whatever entries the blank root
  // stack held.
  stack->entries = {paint_layer, paper_layer};

  auto sealed = seal_drawing(std::move(artwork));
  if (!sealed) invariant_failed("new artwork is editable");
  // seal_drawing leaves the editing state empty, so it is filled here with the paint layer and its
  // source.
  sealed->editing = new_drawing_editing_state(paint_layer, paint_source);
  return std::move(*sealed);
}

}  // namespace quib
