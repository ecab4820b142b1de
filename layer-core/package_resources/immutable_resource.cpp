#include "layer-core/package_resources/immutable_resource.h"

namespace quib {

// Picks the identity a resource is keyed under from its owner kind; every owner kind other than
// Tile and Range falls back to the identity given at registration.
AuthoredIdentity resource_identity(const ImmutableResource& resource) {
  switch (resource.owner.kind()) {
    case ResourceOwnerKind::Tile: return resource.owner.tile().uuid;
    case ResourceOwnerKind::Range: return resource.owner.preserved().identity;
    default: return resource.identity;
  }
}

}  // namespace quib
