#pragma once

#include <cstdint>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/resource_owner.h"

namespace quib {

// One resource's place in the tile pack.
struct PackSegment {
  ResourceOwner owner;
  AuthoredIdentity identity{};
  PackageJson descriptor{};
  std::uint64_t stored_length = 0;
  std::uint32_t crc32 = 0;
  // False for a duplicate whose bytes an earlier segment already writes.
  bool stored = true;
};

}  // namespace quib
