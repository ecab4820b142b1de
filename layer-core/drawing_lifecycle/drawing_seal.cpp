/*
 * Turns an artwork into a sealed drawing in a fixed order: composition admission, a document
 * owner, a fresh memory record, then the invariants and a resource inventory check. An admission
 * error is wrapped as InvalidArtwork, while later errors are returned unchanged.
 */
#include "layer-core/drawing_lifecycle/drawing_seal.h"

#include <memory>

#include "layer-core/drawing/document_owner.h"
#include "layer-core/drawing/resource_inventory.h"
#include "layer-core/drawing_invariants/composition_admission.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/drawing_lifecycle/resource_inventory_check.h"
#include "layer-core/memory/process_budget.h"

namespace quib {
namespace {

// The drawing's scene, everything its artwork holds, then its current selection.
DrawingStatus check_drawing_resources(const Drawing& drawing) {
  // Unlike the admission inventory, this one also lists the admitted scene, so its resources join
  // the identity checks.
  ResourceInventory inventory;
  inventory.scenes.push_back(drawing.scene.get());
  collect_artwork_resources(inventory, drawing.artwork);
  if (drawing.editing.selection) inventory.selections.push_back(&*drawing.editing.selection);
  return check_resource_inventory(inventory);
}

}  // namespace

std::expected<Drawing, DrawingError> seal_drawing(Artwork artwork) {
  Result<AdmittedScene> scene = admit_composition(artwork);
  if (!scene) return std::unexpected(DrawingError{DrawingError::InvalidArtwork{std::move(scene.error())}});
  auto owner = take_document_owner();
  if (!owner) return std::unexpected(std::move(owner.error()));
  // The artwork moves into the drawing only after admission succeeds, so an admission failure
  // returns before an owner is taken.
  Drawing drawing;
  drawing.artwork = std::move(artwork);
  drawing.scene = std::make_shared<const AdmittedScene>(std::move(*scene));
  drawing.memory = new_document_memory(process_memory_budget(), nullptr);
  drawing.owner = *owner;
  // Both checks run on the fully assembled drawing, so they see its scene, memory and owner.
  if (DrawingStatus invariants = check_drawing_invariants(drawing); !invariants)
    return std::unexpected(std::move(invariants.error()));
  if (DrawingStatus resources = check_drawing_resources(drawing); !resources)
    return std::unexpected(std::move(resources.error()));
  return drawing;
}

}  // namespace quib
