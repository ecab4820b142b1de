/*
 * Checks that every resource in an inventory can be written into one package without identity
 * conflicts. InventoryCheck first registers image contents, planes, profiles, metadata, color
 * lookups and shader programs into a fresh package inventory. It then records selection coverage
 * chunks, vector chunks and preserved resources in maps of its own. The order matters, because
 * each later step looks up what earlier steps registered. The final overlap test uses the union of
 * all four identity sets. Any error becomes an InvalidArtwork DrawingError.
 */
#include "layer-core/drawing_lifecycle/resource_inventory_check.h"

#include <map>
#include <set>
#include <utility>

#include "layer-core/base/overloaded.h"
#include "layer-core/drawing_invariants/authored_graph_assembly.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/record_encoding/image_record.h"
#include "layer-core/record_encoding/selection_coverage_record.h"
#include "layer-core/record_encoding/value_forms.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {
namespace {

// The modules of a shader that holds its texts; null for one that still names them.
std::optional<std::span<const ShaderSource>> shader_sources(const EffectShader& shader) {
  // An inline shader is viewed as a span of one source, and a linked shader yields its list. Any
  // other form has no texts yet.
  if (const InlineShader* single = std::get_if<InlineShader>(&shader)) return std::span(&single->source, 1);
  if (const LinkedShader* linked = std::get_if<LinkedShader>(&shader)) return linked->sources.items();
  return std::nullopt;
}

class InventoryCheck {
 public:
  explicit InventoryCheck(const ResourceInventory& inventory)
      : inventory_(inventory), registered_(new_package_inventory(false, RecordContext::Package)) {}

  // Registration into registered_ must come before the chunk and preserved steps, which test
  // identities against it. Placed images are checked last and are not part of the overlap set.
  Status run() {
    TRY(register_image_contents());
    TRY(register_planes());
    for (const ProofProfile* profile : inventory_.proof_profiles) TRY(encode_profile_reference(registered_, *profile));
    for (const PhotoMetadata* metadata : inventory_.metadata) TRY(register_photo_metadata(*metadata, registered_));
    for (const Lut3d* lookup : inventory_.color_lookups) TRY(encode_color_lookup_value(registered_, *lookup));
    TRY(register_programs());
    TRY(record_selection_chunks());
    TRY(check_selection_resources());
    TRY(record_vector_chunks());
    TRY(check_preserved_resources());
    if (resource_identity_overlaps(every_resource_identity(), inventory_)) return fail(kIdentitiesOverlap);
    return check_placed_images();
  }

 private:
  Status register_image_contents() {
    // Each raster content is registered once by address: its tile list, then its color profile.
    // Contents without a decoded photo are skipped.
    std::set<const RasterContent*> seen;
    for (const RasterContent* content : inventory_.image_contents) {
      const DecodedSource* photo = content->photo();
      if (!photo || !seen.insert(content).second) continue;
      TRY(encode_tile_list(registered_, photo->tiles));
      TRY(encode_profile_reference(registered_, color_profile_source(photo->description)));
    }
    return {};
  }

  Status register_planes() {
    std::set<const Raster*> seen;
    for (const NewRaster* plane : inventory_.planes) {
      // Rasters are deduplicated by address. Rasters with no published revision, or a published
      // error, are skipped.
      if (!plane->raster || !seen.insert(plane->raster.get()).second) continue;
      auto published = published_revision(*plane->raster);
      if (!published || !*published) continue;
      for (const auto& [key, slot] : (**published)->planes) {
        // Only tiles whose current value is present and non-null are registered.
        auto tile = slot->tile.current();
        if (tile && *tile) TRY(register_tile_resource(registered_, **tile));
      }
    }
    return {};
  }

  Status register_shader(const EffectShader& shader) {
    auto sources = shader_sources(shader);
    // A shader that still names its modules rather than holding their texts cannot be registered,
    // so it fails.
    if (!sources) return fail("Unresolved effect shader modules");
    TRY(register_shader_modules(registered_, *sources));
    return {};
  }

  Status register_programs() {
    std::set<const EffectProgram*> seen;
    for (const EffectProgram* program : inventory_.programs) {
      // Unchanged built-in filters are skipped. Every other distinct program has its main shader
      // and each lookup's shader registered.
      if (!seen.insert(program).second || is_unchanged_builtin_filter(*program)) continue;
      TRY(register_shader(program->wgsl));
      for (const EffectLookup& lookup : program->lookups) TRY(register_shader(lookup.wgsl));
    }
    return {};
  }

  Status record_selection_chunks() {
    for (const Selection* selection : inventory_.selections) {
      const CoverageShape* shape = std::get_if<CoverageShape>(&selection->shape);
      if (!shape || !*shape) continue;
      // Each chunk identity maps to its owning coverage and that chunk's data. A repeated identity
      // must come from the same coverage with equal data, so two selections sharing one coverage
      // pass, but another coverage reusing an identity fails. Bytes are registered by index only
      // once the coverage reports them ready.
      const std::vector<AuthoredIdentity>& chunks = coverage_chunk_identities(**shape);
      for (std::size_t i = 0; i < chunks.size(); ++i) {
        PackageJson data = selection_coverage_data(**shape, i);
        auto [present, inserted] = selection_chunks_.try_emplace(chunks[i], shape->get(), data);
        if (!inserted && (present->second.first != shape->get() || !package_json_eq(present->second.second, data)))
          return fail(kConflictingSelectionIdentity);
        if ((*shape)->chunk_bytes_ready())
          TRY(selection_coverage_resource(registered_, coverage_chunk_bytes(**shape)[i], std::move(data)));
      }
    }
    return {};
  }

  Status check_selection_resources() const {
    // A selection chunk identity that also appears among registered resources must be a selection
    // coverage resource with equal data. Identities that are absent there are fine.
    for (const auto& [identity, chunk] : selection_chunks_) {
      auto registered = registered_.resources.find(identity);
      if (registered == registered_.resources.end()) continue;
      if (registered->second.type != kSelectionCoverageType || !package_json_eq(registered->second.data, chunk.second))
        return fail(kConflictingSelectionResourceKind);
    }
    return {};
  }

  Status record_vector_chunks() {
    // A vector chunk conflicts when its identity maps to a different chunk object, or is already
    // registered or used by a selection chunk. The same chunk object seen twice is allowed.
    for (const VectorObject* object : inventory_.vector_objects) {
      if (!object->content) continue;
      for (const auto& chunk : object->content->chunks()) {
        auto [present, inserted] = vector_chunks_.emplace(chunk->identity, chunk.get());
        if ((!inserted && present->second != chunk.get()) || registered_.resources.contains(chunk->identity) ||
            selection_chunks_.contains(chunk->identity))
          return fail(kConflictingVectorChunkIdentity);
      }
    }
    return {};
  }

  Status check_preserved_resources() {
    for (const PreservedContent* preserved : inventory_.preserved) {
      for (const auto& [identity, resource] : preserved->resources) {
        // A preserved resource that check_opaque_against_authored accepts against the registered
        // resources is not recorded. Otherwise it must not reuse a selection chunk identity, and
        // repeats of its identity must be equal under opaque_resource_eq.
        if (TRY(check_opaque_against_authored(registered_.resources, *resource))) continue;
        if (selection_chunks_.contains(identity)) return fail(kConflictingPreservedIdentity);
        auto [present, inserted] = preserved_.emplace(identity, resource.get());
        if (!inserted && !opaque_resource_eq(*present->second, *resource)) return fail(kConflictingPreservedIdentity);
      }
    }
    return {};
  }

  std::set<AuthoredIdentity> every_resource_identity() const {
    // The union of identities from registered resources, selection chunks, vector chunks and
    // recorded preserved resources, with duplicates merged by the set.
    std::set<AuthoredIdentity> identities;
    for (const auto& [identity, resource] : registered_.resources) identities.insert(identity);
    for (const auto& [identity, chunk] : selection_chunks_) identities.insert(identity);
    for (const auto& [identity, chunk] : vector_chunks_) identities.insert(identity);
    for (const auto& [identity, resource] : preserved_) identities.insert(identity);
    return identities;
  }

  Status check_placed_images() const {
    // Placed images sharing an identity must either point to the same content or have equal raster
    // content under raster_content_eq.
    std::map<AuthoredIdentity, const ContentRef*> images;
    for (const ContentRef* image : inventory_.placed_images) {
      auto [present, inserted] = images.emplace(image->identity, image);
      if (!inserted && present->second->content != image->content && !raster_content_eq(*present->second, *image))
        return fail(kConflictingImmutableImageIdentity);
    }
    return {};
  }

  const ResourceInventory& inventory_;
  PackageInventory registered_;
  std::map<AuthoredIdentity, std::pair<const SelectionCoverage*, PackageJson>> selection_chunks_;
  std::map<AuthoredIdentity, const VectorChunk*> vector_chunks_;
  std::map<AuthoredIdentity, const PreservedResource*> preserved_;
};

}  // namespace

DrawingStatus check_resource_inventory(const ResourceInventory& inventory) {
  // A fresh InventoryCheck is built for each call, so no registrations carry over between checks.
  Status checked = InventoryCheck(inventory).run();
  if (!checked) return std::unexpected(DrawingError{DrawingError::InvalidArtwork{std::move(checked).error()}});
  return {};
}

}  // namespace quib
