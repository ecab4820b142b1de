/*
 * Walks an artwork to list, as borrowed pointers, every place that holds an immutable resource,
 * then turns that inventory into a set of resource identities. collect_artwork_resources visits
 * each live slot of the artwork's tables and passes sources, images, effects and operations to
 * small collectors. These recurse into pending edit lists, paint operations and nested drawings,
 * appending to the shared ResourceInventory. index_inventory_contents then reads the filled lists
 * back, so the walked artwork must stay alive and unchanged until it finishes. skip_operations
 * cuts the walk at every paint operation.
 */
#include "layer-core/drawing/resource_inventory.h"

#include "layer-core/base/overloaded.h"
#include "layer-core/drawing/drawing.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {
namespace {

// Each placed image is pushed together with its content, so the two lists stay index-aligned; the
// same image reached twice is listed twice.
void collect_image(ResourceInventory& inventory, const ContentRef& image) {
  inventory.placed_images.push_back(&image);
  inventory.image_contents.push_back(image.content.get());
}

// An empty list adds nothing; a non-empty list is recorded once and each of its operations is
// walked, which can recurse through nested drawings.
void collect_edit_list(ResourceInventory& inventory, const PendingEdits& edits) {
  if (!has_pending_edits(edits)) return;
  inventory.pending_edit_lists.push_back(edits.get());
  for (const PaintOperation& operation : *edits) collect_operation(inventory, operation);
}

void collect_coverage_source(ResourceInventory& inventory, const CoverageSource& source) {
  inventory.planes.push_back(&source.tiles);
  collect_edit_list(inventory, source.pending_edits);
}

// A program with the defaults of its parameters and the values given for them.
void collect_effect(ResourceInventory& inventory, const EffectProgram& program,
                    std::span<const EffectValue> values) {
  // The given values are collected before the program itself. Each parameter's default then
  // follows as a one-element span, so an image texture given as a default counts too.
  collect_effect_values(inventory, values);
  inventory.programs.push_back(&program);
  for (const EffectParameter& parameter : program.parameters)
    collect_effect_values(inventory, std::span(&parameter.default_value, 1));
}

void collect_paper(ResourceInventory& inventory, const PaperTextureReference& texture) {
  // A reference with no paper adds nothing; a texture paper contributes its effect program and
  // values, an image paper its image.
  if (!texture.paper) return;
  std::visit(Overloaded{[&](const TexturePaper& paper) { collect_effect(inventory, *paper.program, paper.values); },
                        [&](const ContentRef& image) { collect_image(inventory, image); }},
             texture.paper->source);
}

void collect_nested_drawing(ResourceInventory& inventory, const OperationKind::NestedDrawing& nested) {
  // The scene is recorded when present, and the nested artwork is walked in full, so resources
  // inside nested drawings land in the same inventory.
  if (!nested.drawing) return;
  if (nested.drawing->scene) inventory.scenes.push_back(nested.drawing->scene.get());
  collect_artwork_resources(inventory, nested.drawing->artwork);
}

void collect_operation_kind(ResourceInventory& inventory, const OperationKind& kind) {
  // Only the alternatives below carry resources; the catch-all lambda ignores every other
  // operation kind.
  std::visit(Overloaded{[&](const OperationKind::Transform& transform) {
                          if (transform.mesh) inventory.operation_payloads.push_back(transform.mesh.get());
                        },
                        [&](const OperationKind::TextureFill& fill) {
                          if (fill.shape) inventory.selections.push_back(&*fill.shape);
                          collect_paper(inventory, fill.texture);
                        },
                        [&](const OperationKind::GradientFill& fill) { collect_paper(inventory, fill.texture); },
                        [&](const OperationKind::NestedDrawing& nested) { collect_nested_drawing(inventory, nested); },
                        [&](const OperationKind::CountedNestedDrawing& counted) {
                          collect_nested_drawing(inventory, counted.nested);
                        },
                        [](const auto&) {}},
             kind.variant);
}

template <typename T, typename Visit>
void for_each_live(const HandleTable<T>& table, Visit visit) {
  // Empty slots are skipped, and objects are visited in slot order.
  for (const auto& slot : table.slots())
    if (slot.object) visit(*slot.object);
}

bool metadata_has_blocks(const PhotoMetadata& metadata) {
  return metadata.exif || metadata.xmp || metadata.iptc;
}

void insert_shader_modules(std::set<AuthoredIdentity>& identities, const EffectShader& shader) {
  std::visit(Overloaded{[&](const InlineShader& inline_shader) { identities.insert(inline_shader.source.identity); },
                        [&](const LinkedShader& linked) {
                          for (const ShaderSource& source : linked.sources) identities.insert(source.identity);
                        },
                        [](const ShaderModules&) {}},
             shader);
}

void insert_tile_identities(std::set<AuthoredIdentity>& identities, const NewRaster& plane) {
  if (!plane.raster) return;
  auto published = published_revision(*plane.raster);
  if (!published || !*published) return;
  // Only the raster's published revision counts. A missing raster, a failed lookup or an empty
  // revision adds no identity, and neither does a slot whose current tile is missing or empty.
  for (const auto& [key, slot] : (**published)->planes) {
    auto tile = slot->tile.current();
    if (tile && *tile) identities.insert((**tile)->uuid);
  }
}

}  // namespace

void collect_artwork_resources(ResourceInventory& inventory, const Artwork& artwork) {
  // Metadata is listed only when it holds an EXIF, XMP or IPTC block, and preserved content only
  // when it is non-empty.
  if (artwork.photo_metadata && metadata_has_blocks(*artwork.photo_metadata))
    inventory.metadata.push_back(artwork.photo_metadata.get());
  if (artwork.preserved && !artwork.preserved->empty()) inventory.preserved.push_back(artwork.preserved.get());
  for_each_live(artwork.paint_sources, [&](const PaintSource& source) { collect_paint_source(inventory, source); });
  for_each_live(artwork.image_objects, [&](const ImageObject& object) { collect_image(inventory, object.image); });
  for_each_live(artwork.vector_objects, [&](const VectorObject& object) { inventory.vector_objects.push_back(&object); });
  for_each_live(artwork.coverage_sources,
                [&](const CoverageSource& source) { collect_coverage_source(inventory, source); });
  for_each_live(artwork.effects,
                [&](const EffectObject& effect) { collect_effect(inventory, *effect.program, effect.values); });
  for_each_live(artwork.selections, [&](const Selection& selection) { inventory.selections.push_back(&selection); });
  // Only outputs with proof settings contribute, through their profile.
  for_each_live(artwork.outputs, [&](const Output& output) {
    if (output.proof) inventory.proof_profiles.push_back(&output.proof->profile);
  });
}

void collect_paint_source(ResourceInventory& inventory, const PaintSource& source) {
  inventory.planes.push_back(&source.tiles);
  if (source.base) collect_image(inventory, source.base->image);
  collect_edit_list(inventory, source.pending_edits);
}

void collect_operation(ResourceInventory& inventory, const PaintOperation& operation) {
  // The flag is checked here, so every path that reaches an operation, from edit lists or from
  // elsewhere, honours it.
  if (inventory.skip_operations) return;
  collect_coverage_source(inventory, operation.coverage);
  if (operation.selection) inventory.selections.push_back(&*operation.selection);
  collect_operation_kind(inventory, operation.op);
}

void collect_effect_values(ResourceInventory& inventory, std::span<const EffectValue> values) {
  for (const EffectValue& value : values) {
    // Only a 3D lookup that holds a table, or a texture whose source is an image reference, adds
    // anything; other values are skipped.
    if (const Lut3dValue* lookup = value.get_if<Lut3dValue>(); lookup && lookup->table) {
      inventory.color_lookups.push_back(lookup->table.get());
    } else if (const TextureValue* texture = value.get_if<TextureValue>(); texture && texture->source) {
      if (const ContentRef* image = std::get_if<ContentRef>(&*texture->source)) collect_image(inventory, *image);
    }
  }
}

bool is_unchanged_builtin_filter(const EffectProgram& program) {
  // Looks the program up by id in the built-in filter catalogue; an entry found without a program
  // counts as changed.
  const EffectDefinition* entry = find_catalog_entry(builtin_filter_catalog(), program.id.view());
  return entry && entry->program && effect_program_eq(*entry->program, program);
}

std::set<AuthoredIdentity> index_inventory_contents(const ResourceInventory& inventory) {
  std::set<AuthoredIdentity> identities;
  // Gathers identities from each list in turn: image ICC profiles, embedded proof profiles,
  // metadata blocks, photo tiles, raster tiles, lookup tables, shader modules, coverage chunks,
  // preserved resources and vector chunks. The set drops duplicates, so an identity reached
  // several times appears once.
  for (const RasterContent* content : inventory.image_contents)
    if (const DecodedSource* photo = content->photo(); photo && photo->description.icc_profile)
      identities.insert(photo->description.icc_profile->identity);
  for (const ProofProfile* profile : inventory.proof_profiles)
    if (const ContentRef* embedded = std::get_if<ContentRef>(profile)) identities.insert(embedded->identity);
  for (const PhotoMetadata* metadata : inventory.metadata)
    for (const std::optional<ContentRef>* block : {&metadata->exif, &metadata->xmp, &metadata->iptc})
      if (*block) identities.insert((*block)->identity);
  for (const RasterContent* content : inventory.image_contents)
    if (const DecodedSource* photo = content->photo())
      for (const auto& [position, tile] : photo->tiles) identities.insert(tile->uuid);
  for (const NewRaster* plane : inventory.planes) insert_tile_identities(identities, *plane);
  for (const Lut3d* lookup : inventory.color_lookups)
    if (lookup->table_bytes) identities.insert(lookup->table_bytes->identity);
  for (const EffectProgram* program : inventory.programs) {
    // An unchanged built-in filter contributes no shader modules, neither its own nor its
    // lookups'.
    if (is_unchanged_builtin_filter(*program)) continue;
    insert_shader_modules(identities, program->wgsl);
    for (const EffectLookup& lookup : program->lookups) insert_shader_modules(identities, lookup.wgsl);
  }
  for (const Selection* selection : inventory.selections)
    if (const CoverageShape* coverage = std::get_if<CoverageShape>(&selection->shape); coverage && *coverage)
      for (const AuthoredIdentity& chunk : coverage_chunk_identities(**coverage)) identities.insert(chunk);
  for (const PreservedContent* preserved : inventory.preserved)
    for (const auto& [identity, resource] : preserved->resources) identities.insert(identity);
  for (const VectorObject* object : inventory.vector_objects)
    if (object->content)
      for (const auto& chunk : object->content->chunks()) identities.insert(chunk->identity);
  return identities;
}

}  // namespace quib
