/*
 * Turns tiles, colour profiles, 3D colour lookups, vector item chunks and shader modules into
 * package JSON values by registering their bytes as immutable resources in a PackageInventory.
 * Each encoder builds a ResourceOwner, the descriptor data, a type and an encoding, and hands them
 * to register_immutable_resource, which answers the reference object. The anonymous-namespace
 * helpers only shape JSON. A failure in building data or in registration returns at once through
 * TRY, before anything is added to the answer.
 */
#include "layer-core/package_resources/resource_encoders.h"

#include <string>
#include <utility>

#include "layer-core/package_resources/resource_registration.h"
#include "layer-core/package_resources/tile_descriptor.h"

namespace quib {
namespace {

PackageJson text(std::string_view value) { return PackageJson::text(std::string(value)); }

// Emits the three floats in index order; each corner of a lookup domain becomes one such array.
PackageJson float_triple(const std::array<float, 3>& values) {
  return PackageJson::array({PackageJson::floating(values[0]), PackageJson::floating(values[1]),
                             PackageJson::floating(values[2])});
}

// Wraps a registered reference as {"resource": reference}.
PackageJson resource_value(PackageJson reference) {
  return PackageJson::object({{"resource", std::move(reference)}});
}

}  // namespace

Result<PackageJson> register_tile_resource(PackageInventory& inventory,
                                           const std::shared_ptr<const RasterTile>& tile) {
  // A descriptor that cannot be turned into data fails here, before the inventory is touched.
  PackageJson data = TRY(tile_descriptor_data(tile->descriptor));
  // The tile's uuid is its resource identity. Owners of tiles compare by storage, so
  // re-registering a tile that shares storage answers the same reference.
  return register_immutable_resource(
      inventory, {tile_owner(tile), tile->uuid, std::move(data), "quib.raster-tile/1", "quib.lz4-tile/1"});
}

Result<PackageJson> encode_profile_reference(PackageInventory& inventory,
                                             const ProfileSource& profile) {
  // A working space registers nothing and leaves the inventory unchanged.
  if (const WorkingSpace* space = std::get_if<WorkingSpace>(&profile))
    return PackageJson::object({{"builtin", text(working_space_name(*space))}});
  // The variant has only two alternatives, so once the working-space test fails this get always
  // finds the ContentRef. The data is an empty object and the encoding "raw".
  const ContentRef& icc = std::get<ContentRef>(profile);
  PackageJson reference = TRY(register_immutable_resource(
      inventory, {bytes_owner(icc.content), icc.identity, PackageJson::object(), "quib.icc/1", "raw"}));
  return resource_value(std::move(reference));
}

Result<PackageJson> encode_color_lookup_value(PackageInventory& inventory, const Lut3d& lookup) {
  // Checked before any registration, so an unresolved lookup leaves the inventory as it was.
  if (!lookup.table_bytes) return fail("Unresolved color lookup resource");
  const Lut3dDescriptor& descriptor = lookup.descriptor;
  // Domain and size become descriptor data, so two registrations under one table identity whose
  // domain or size differ fail with "descriptor differs".
  PackageJson data = PackageJson::object(
      {{"domain", PackageJson::array({float_triple(descriptor.domain[0]),
                                      float_triple(descriptor.domain[1])})},
       {"size", PackageJson::unsigned_integer(descriptor.size)}});
  PackageJson reference = TRY(register_immutable_resource(
      inventory, {bytes_owner(lookup.table_bytes->content), lookup.table_bytes->identity,
                  std::move(data), "quib.lut3d/1", "quib.rgb-f32/1"}));
  PackageJson value = resource_value(std::move(reference));
  // The title is added after registration, so it is not descriptor data: lookups sharing a table
  // but titled differently map to one resource.
  value.insert("title", text(descriptor.title.view()));
  return value;
}

Result<PackageJson> register_vector_items(PackageInventory& inventory,
                                          std::shared_ptr<const VectorChunk> chunk,
                                          const AuthoredIdentity& identity) {
  // A chunk with no items counts 0 records. The count is descriptor data, so a later registration
  // under the identity with another count conflicts.
  std::uint64_t records = chunk->items ? chunk->items->size() : 0;
  PackageJson data = PackageJson::object({{"records", PackageJson::unsigned_integer(records)}});
  // The chunk pointer is moved into the owner only here, after its items were counted above.
  return register_immutable_resource(inventory, {vector_chunk_owner(std::move(chunk)), identity,
                                                 std::move(data), "quib.vector-items/1",
                                                 "quib.vector-records/1"});
}

Result<PackageJson::Array> register_shader_modules(PackageInventory& inventory,
                                                   std::span<const ShaderSource> modules) {
  PackageJson::Array references;
  // One reference per module, in the order of the span.
  references.reserve(modules.size());
  // A failing module returns through TRY; modules already registered stay in the inventory.
  for (const ShaderSource& module : modules) {
    references.push_back(TRY(register_immutable_resource(
        inventory, {shader_owner(module.content), module.identity, PackageJson::object(),
                    "quib.wgsl/1", "utf8"})));
  }
  return references;
}

}  // namespace quib
