#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "layer-core/artwork/preserved_content.h"
#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// The most identities one reference resolution of preserved content may give.
inline constexpr std::uint64_t kPreservedReferenceLimit = 4'194'304;

// What a save carries of an earlier package's preserved content.
struct PreservedSelection {
  std::vector<PackageJson> records;
  // Ascending identity order, each resource once.
  std::vector<std::shared_ptr<const PreservedResource>> resources;
};

// The copy-safe preserved records whose every reference reaches a record being written or a
// preserved resource, and the preserved resources those records reach.
Result<PreservedSelection> collect_preserved(const PreservedContent& preserved,
                                             const std::set<AuthoredIdentity>& written_records);

// The resource's descriptor: its extra members, then its own fields over them.
PackageJson preserved_descriptor(const PreservedResource& resource, PackageJson location);

// Exactly `length` bytes at `offset` within the resource's stored bytes, read from its
// earlier package.
Result<OwnedByteRange> read_opaque_resource_range(const PreservedResource& resource,
                                                  std::uint64_t offset, std::uint64_t length,
                                                  const CancelFlag& cancel);

}  // namespace quib
