/*
 * Creates empty package inventories and merges preserved resources into a copy of an inventory's
 * slot map.
 */
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

PackageInventory new_package_inventory(bool worker_transfer, RecordContext context) {
  PackageInventory inventory;
  inventory.worker_transfer = worker_transfer;
  inventory.context = context;
  return inventory;
}

Result<PreservedResourceMap> merge_opaque_resources(
    const PackageInventory& inventory,
    std::span<const std::shared_ptr<const PreservedResource>> preserved) {
  // Works on a copy, so the inventory's own slots stay unchanged, even when the merge fails.
  PreservedResourceMap merged = inventory.slots;
  for (const std::shared_ptr<const PreservedResource>& resource : preserved) {
    // try_emplace keeps the existing entry for a repeated identity; an equal resource is accepted
    // and a differing one fails.
    auto [present, inserted] = merged.try_emplace(resource->identity, resource);
    if (!inserted && !opaque_resource_eq(*present->second, *resource))
      return fail("Conflicting opaque resource identity");
  }
  return merged;
}

}  // namespace quib
