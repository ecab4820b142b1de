/*
 * Turns a selection coverage into its JSON value and registers its chunks as
 * "quib.selection-coverage/1" resources. Each chunk resource's data names the coverage's bounds,
 * depth and extent, plus the chunk's own index. A worker-transfer inventory keys coverages by
 * extent, bounds, depth and chunk identities, and registers each key's chunks only once, using
 * empty placeholders for bytes not yet made. A package inventory calls the registration for every
 * chunk on each encoding. Either path answers one reference per chunk, in chunk order.
 */
#include "layer-core/record_encoding/selection_coverage_record.h"

#include <utility>
#include <vector>

#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/immutable_resource.h"
#include "layer-core/package_resources/resource_registration.h"

namespace quib {
namespace {

PackageJson unsigned_array(std::initializer_list<std::uint64_t> values) {
  PackageJson::Array array;
  for (std::uint64_t value : values) array.push_back(PackageJson::unsigned_integer(value));
  return PackageJson::array(std::move(array));
}

PackageJson extent_json(const SelectionCoverage& coverage) {
  return unsigned_array({coverage.width(), coverage.height()});
}

PackageJson bounds_json(const CoverageBounds& bounds) {
  return unsigned_array({bounds.x0, bounds.y0, bounds.x1, bounds.y1});
}

PackageJson depth_json(CoverageDepth depth) {
  // Any depth other than U4 is written as "u8".
  return PackageJson::text(depth == CoverageDepth::U4 ? "u4" : "u8");
}

// Two coverages with equal extent, bounds, depth and chunk identities share a key, so in a worker
// transfer only the first one registers its chunks.
CoverageKey coverage_key(const SelectionCoverage& coverage) {
  const CoverageBounds& bounds = coverage.bounds();
  return {coverage.width(), coverage.height(), bounds.x0, bounds.y0, bounds.x1, bounds.y1,
          coverage.depth(), coverage_chunk_identities(coverage)};
}

// The chunk as a worker transfer registers it: its bytes once made, else an empty
// placeholder under its identity.
ContentRef transfer_chunk(const SelectionCoverage& coverage, std::size_t index) {
  // The index must be below the chunk count; the only caller loops over the key's chunk
  // identities.
  if (coverage.chunk_bytes_ready()) return coverage_chunk_bytes(coverage)[index];
  // The placeholder keeps the chunk's identity, so the reference written for it still names the
  // same chunk.
  return byte_content_with_identity(coverage_chunk_identities(coverage)[index],
                                    std::make_shared<const std::vector<std::uint8_t>>());
}

Result<PackageJson::Array> register_transfer_chunks(
    PackageInventory& inventory, const std::shared_ptr<const SelectionCoverage>& coverage) {
  CoverageKey key = coverage_key(*coverage);
  if (!inventory.coverages.contains(key)) {
    for (std::size_t i = 0; i < key.chunks.size(); ++i)
      TRY(selection_coverage_resource(inventory, transfer_chunk(*coverage, i),
                                      selection_coverage_data(*coverage, i)));
    // Inserted only after every chunk has been registered. If one chunk fails, the key stays
    // absent and a later encoding tries again.
    inventory.coverages.emplace(key, coverage);
  }
  PackageJson::Array references;
  // References are built from the key's identities, so a repeat encoding answers the same list
  // without registering anything.
  for (const AuthoredIdentity& identity : key.chunks) references.push_back(reference_object(identity));
  return references;
}

Result<PackageJson::Array> register_package_chunks(PackageInventory& inventory,
                                                   const SelectionCoverage& coverage) {
  // When chunk bytes are already ready, the check is skipped.
  if (!coverage.chunk_bytes_ready()) TRY(check_selection_coverage(coverage));
  const std::vector<ContentRef>& chunks = coverage_chunk_bytes(coverage);
  PackageJson::Array references;
  for (std::size_t i = 0; i < chunks.size(); ++i)
    references.push_back(
        TRY(selection_coverage_resource(inventory, chunks[i], selection_coverage_data(coverage, i))));
  return references;
}

}  // namespace

PackageJson selection_coverage_data(const SelectionCoverage& coverage, std::uint64_t chunk) {
  return PackageJson::object({
      {"bounds", bounds_json(coverage.bounds())},
      {"chunk", PackageJson::unsigned_integer(chunk)},
      {"depth", depth_json(coverage.depth())},
      {"extent", extent_json(coverage)},
  });
}

Result<PackageJson> selection_coverage_resource(PackageInventory& inventory, const ContentRef& chunk,
                                                PackageJson data) {
  // The owner is derived from the chunk's content, while the resource identity is the chunk's own
  // identity.
  return register_immutable_resource(
      inventory, ImmutableResource{coverage_chunk_owner(chunk.content), chunk.identity,
                                   std::move(data), kSelectionCoverageType,
                                   kSelectionCoverageEncoding});
}

Result<PackageJson> encode_selection_coverage(PackageInventory& inventory,
                                              const std::shared_ptr<const SelectionCoverage>& coverage) {
  // The inventory kind alone picks the registration path; both paths yield one reference per
  // chunk.
  PackageJson::Array chunks = inventory.worker_transfer
                                  ? TRY(register_transfer_chunks(inventory, coverage))
                                  : TRY(register_package_chunks(inventory, *coverage));
  return PackageJson::object({
      {"bounds", bounds_json(coverage->bounds())},
      {"chunks", PackageJson::array(std::move(chunks))},
      {"depth", depth_json(coverage->depth())},
      {"extent", extent_json(*coverage)},
  });
}

}  // namespace quib
