/*
 * Creates an empty admitted scene. Its per-occurrence lists take the occurrence table's slot
 * count, and its per-kind lists take their own tables' slot counts.
 */
#include "layer-core/drawing/admitted_scene.h"

namespace quib {

AdmittedScene new_admitted_scene(const Artwork& artwork) {
  const std::size_t occurrences = artwork.occurrences.slot_count();
  // placed and known_identities stay empty; only the slot-indexed lists are sized here.
  AdmittedScene scene;
  scene.placed_position.resize(occurrences);
  scene.parent_group.resize(occurrences);
  scene.containing_stack.resize(occurrences);
  scene.paint_source_user.resize(artwork.paint_sources.slot_count());
  scene.image_object_user.resize(artwork.image_objects.slot_count());
  scene.vector_object_user.resize(artwork.vector_objects.slot_count());
  scene.mask_user.resize(artwork.coverage_sources.slot_count());
  scene.selection_user.resize(artwork.selections.slot_count());
  scene.attached_to.resize(occurrences);
  scene.attachments.resize(occurrences);
  scene.clip_base.resize(occurrences);
  scene.clipped.resize(occurrences);
  return scene;
}

}  // namespace quib
