#pragma once

#include <map>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/immutable_resource.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

// Registers the resource under its identity and answers the reference object. A second
// registration of the same thing (equal descriptor, same owner, or a shader module with
// equal bytes) answers the reference again; anything else under a known identity fails
// with "Conflicting immutable resource identity {id} ({type}): {reason}". A new identity
// adds its worst-case descriptor's text length plus one to the descriptor bound.
Result<PackageJson> register_immutable_resource(PackageInventory& inventory,
                                                ImmutableResource resource);

// Registers the data of an image record under the image identity; an equal record under
// the same identity answers the reference again.
Result<PackageJson> register_image_record(PackageInventory& inventory,
                                          const AuthoredIdentity& identity, PackageJson data);

// The length of the resource's worst-case descriptor text: largest offset and length,
// "ffffffff" as its CRC-32, a pack name made of the identity and, for every owner but a
// tile, the longer of its encoding and the compressed one with the largest decoded length.
std::uint64_t worst_case_descriptor_length(const ImmutableResource& resource);

// Whether an authored resource registered under the preserved resource's identity replaces
// it: false when there is none, true when it matches (wrapped encodings compared without
// their "decoded_bytes"), "Opaque resource conflicts with authored resource" otherwise.
Result<bool> check_opaque_against_authored(
    const std::map<AuthoredIdentity, ImmutableResource>& resources,
    const PreservedResource& preserved);

}  // namespace quib
