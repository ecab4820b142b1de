#pragma once

#include <string>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/resource_owner.h"

namespace quib {

// One resource registered for a package.
struct ImmutableResource {
  ResourceOwner owner;
  // The identity given with the registration; tile and range owners have their own, which
  // counts instead (resource_identity).
  AuthoredIdentity identity;
  // The descriptor's "data" object.
  PackageJson data;
  // A resource kind name ("quib.icc/1", ...).
  std::string type;
  // The encoding of the stored bytes when they are stored as held.
  std::string encoding;
};

// The identity the resource is registered under: the tile's own for a tile owner, the
// preserved resource's own for a range owner, else the given one.
AuthoredIdentity resource_identity(const ImmutableResource& resource);

}  // namespace quib
