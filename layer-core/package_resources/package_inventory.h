#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/result.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/immutable_resource.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {

using PreservedResourceMap = std::map<AuthoredIdentity, std::shared_ptr<const PreservedResource>>;

// What identifies a selection coverage in a worker-transfer inventory, which registers
// each coverage once: its extent, bounds, depth and chunk identities.
struct CoverageKey {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  CoverageDepth depth = CoverageDepth::U4;
  std::vector<AuthoredIdentity> chunks;

  auto operator<=>(const CoverageKey&) const = default;
};

// Everything the records of one package run point to that must appear once in the
// package, keyed by identity; every map is walked in identity order. Built fresh by each
// run (save, dry run, sealing check) and dropped at its end.
struct PackageInventory {
  std::map<AuthoredIdentity, ImmutableResource> resources;
  // Running upper bound of the text the resources' descriptors add to the manifest.
  std::uint64_t descriptor_bound = 0;
  // The data of the image records, one per image identity.
  std::map<AuthoredIdentity, PackageJson> images;
  // Used only by worker-transfer inventories.
  std::map<CoverageKey, std::shared_ptr<const SelectionCoverage>> coverages;
  // Preserved resources held in the slots of vector objects.
  PreservedResourceMap slots;
  // Set for inventories that are never written as a package.
  bool worker_transfer = false;
  RecordContext context = RecordContext::Package;
};

PackageInventory new_package_inventory(bool worker_transfer, RecordContext context);

// A copy of the inventory's slots joined with the preserved resources a save carries, in
// their order: an identity already present keeps the resource present when the two are
// equal, and fails with "Conflicting opaque resource identity" when they differ.
Result<PreservedResourceMap> merge_opaque_resources(
    const PackageInventory& inventory,
    std::span<const std::shared_ptr<const PreservedResource>> preserved);

// Whether a resource identity is the drawing identity or a key of the authored graph's
// identity index (any ordered map keyed by AuthoredIdentity).
template <typename IdentityIndex>
bool check_identity_overlap(const PackageInventory& inventory,
                            const AuthoredIdentity& drawing_identity,
                            const IdentityIndex& index) {
  for (const auto& [identity, resource] : inventory.resources) {
    if (identity == drawing_identity || index.contains(identity)) return true;
  }
  return false;
}

}  // namespace quib
