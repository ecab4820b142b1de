#pragma once

#include <set>
#include <vector>

#include "layer-core/artwork/artwork.h"
#include "layer-core/artwork/paint_operation.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/drawing/admitted_scene.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_parts/lut3d.h"

namespace quib {

// Every place of an artwork that holds an immutable resource: borrowed pointers into the
// artwork, valid only while the artwork they were collected from lives and is not changed.
// Each list is in the order the walk meets things; a thing reached twice is listed twice.
struct ResourceInventory {
  // Objects named by recorded changes (this program records none).
  std::vector<AuthoredIdentity> object_identities;
  // The scenes of nested drawings.
  std::vector<const AdmittedScene*> scenes;
  // The rasters of paint sources, coverage sources and paint operations' coverages.
  std::vector<const NewRaster*> planes;
  // Paint bases, image objects' images and image textures.
  std::vector<const ContentRef*> placed_images;
  // The content of each placed image, listed with it.
  std::vector<const RasterContent*> image_contents;
  // Photo metadata that holds at least one block.
  std::vector<const PhotoMetadata*> metadata;
  std::vector<const Selection*> selections;
  std::vector<const VectorObject*> vector_objects;
  // Colour lookups that hold a table.
  std::vector<const Lut3d*> color_lookups;
  // The mesh warps of transform operations.
  std::vector<const MeshWarp*> operation_payloads;
  // The profiles of outputs' proof settings.
  std::vector<const ProofProfile*> proof_profiles;
  // The programs of effect objects and of paint operations' texture effects.
  std::vector<const EffectProgram*> programs;
  // Preserved content that holds any record or resource.
  std::vector<const PreservedContent*> preserved;
  // The non-empty edit lists of sources and operations.
  std::vector<const PaintOperationList*> pending_edit_lists;
  // Set: paint operations are not walked.
  bool skip_operations = false;
};

void collect_artwork_resources(ResourceInventory& inventory, const Artwork& artwork);
void collect_paint_source(ResourceInventory& inventory, const PaintSource& source);
void collect_operation(ResourceInventory& inventory, const PaintOperation& operation);
void collect_effect_values(ResourceInventory& inventory, std::span<const EffectValue> values);

// The identities of every immutable resource the inventory reaches.
std::set<AuthoredIdentity> index_inventory_contents(const ResourceInventory& inventory);

// Whether the program is a built-in filter unchanged from its catalogue entry.
bool is_unchanged_builtin_filter(const EffectProgram& program);

// Whether any of the identities names an object: a recorded change's object, a placed
// image, or an identity a scene knows.
template <typename Identities>
bool resource_identity_overlaps(const Identities& identities, const ResourceInventory& inventory) {
  std::set<AuthoredIdentity> objects(inventory.object_identities.begin(), inventory.object_identities.end());
  for (const ContentRef* image : inventory.placed_images) objects.insert(image->identity);
  for (const AdmittedScene* scene : inventory.scenes)
    objects.insert(scene->known_identities.begin(), scene->known_identities.end());
  for (const AuthoredIdentity& identity : identities)
    if (objects.contains(identity)) return true;
  return false;
}

}  // namespace quib
