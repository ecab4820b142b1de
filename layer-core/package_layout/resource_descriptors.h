#pragma once

#include <map>
#include <memory>
#include <span>
#include <vector>

#include "layer-core/artwork/preserved_content.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_layout/pack_layout.h"
#include "layer-core/package_resources/immutable_resource.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

// The encoding of stored bytes that are the LZ4 block of a resource's bytes.
inline constexpr char kCompressedBytesEncoding[] = "quib.lz4-bytes/1";

// Describes every resource of the inventory, in identity order, and lays out the tile pack:
// one segment per resource, each distinct stored content stored once (a duplicate points at
// the offset of its first copy). No resource byte is read unless two resources share length
// and CRC-32. The flag is tested before each resource.
Result<PackLayout> write_resource_descriptors(const PackageInventory& inventory,
                                              const CancelFlag& cancel);

// Appends one worst-case descriptor per resource, in identity order: the largest length and
// offset, "ffffffff", the compressed encoding, and for byte and shader contents the largest
// decoded length.
void estimate_resource_descriptors(const std::map<AuthoredIdentity, ImmutableResource>& resources,
                                   std::vector<PackageJson>& descriptors);

// Appends, for each preserved resource in order, its descriptor at the worst-case location:
// the largest offset the pack could give it.
void estimate_preserved_descriptors(std::span<const std::shared_ptr<const PreservedResource>> run,
                                    std::vector<PackageJson>& descriptors);

}  // namespace quib
