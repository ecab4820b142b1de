#pragma once

#include <memory>
#include <span>
#include <variant>

#include "layer-core/artwork/vector_items.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/effect_parts/effect_shader.h"
#include "layer-core/effect_parts/lut3d.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"
#include "layer-core/raster/raster_content.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {

// A colour source: an embedded ICC profile (its byte content and identity) or a named
// working space.
using ProfileSource = std::variant<ContentRef, WorkingSpace>;

// Registers the tile under its own identity as a "quib.raster-tile/1" resource; {"ref": id}.
Result<PackageJson> register_tile_resource(PackageInventory& inventory,
                                           const std::shared_ptr<const RasterTile>& tile);

// {"resource": {"ref": id}} for an embedded profile, registered as a "quib.icc/1" resource;
// {"builtin": name} for a working space, registering nothing.
Result<PackageJson> encode_profile_reference(PackageInventory& inventory,
                                             const ProfileSource& profile);

// Registers the lookup's table as a "quib.lut3d/1" resource; {"resource": {"ref": id},
// "title": title}. A lookup without table bytes: "Unresolved color lookup resource".
Result<PackageJson> encode_color_lookup_value(PackageInventory& inventory, const Lut3d& lookup);

// Registers the chunk as a "quib.vector-items/1" resource with its record count;
// {"ref": id}.
Result<PackageJson> register_vector_items(PackageInventory& inventory,
                                          std::shared_ptr<const VectorChunk> chunk,
                                          const AuthoredIdentity& identity);

// Registers each module as a "quib.wgsl/1" resource; one {"ref": id} per module, in order.
// The first failing module ends the registration.
Result<PackageJson::Array> register_shader_modules(PackageInventory& inventory,
                                                   std::span<const ShaderSource> modules);

}  // namespace quib
