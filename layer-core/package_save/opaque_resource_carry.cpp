/*
 * Carries preserved resources from an earlier package into a save's pack. The authored segments
 * are first indexed by identity. A preserved resource matching an authored identity is checked for
 * its descriptor and bytes, then skipped. Any other is appended as a range segment to a separate
 * layout that starts from the pack's current length and CRC. That layout is merged into the pack
 * only after every resource succeeds, so a failure or cancellation leaves the pack unchanged.
 */
#include "layer-core/package_save/opaque_resource_carry.h"

#include <algorithm>
#include <map>
#include <span>
#include <utility>
#include <vector>

#include "layer-core/package_resources/descriptor_text.h"
#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/preserved_resources.h"
#include "layer-core/package_resources/resource_integrity_values.h"

namespace quib {
namespace {

constexpr char kConflictingResourceBytes[] = "Conflicting resource bytes";

// Compares the preserved resource's bytes, read from its earlier package 8 MiB at a time,
// with the stored bytes of the authored resource standing for it.
Status compare_preserved_bytes(const PreservedResource& preserved,
                               std::span<const std::uint8_t> authored, const CancelFlag& cancel) {
  // A length mismatch is a conflict found without reading any bytes.
  if (authored.size() != preserved.length) return fail(kConflictingResourceBytes);
  for (std::uint64_t offset = 0; offset < preserved.length;) {
    // The last piece may be shorter: 20 MiB read in 8 MiB pieces gives 8, 8 and 4.
    std::uint64_t piece = std::min(preserved.length - offset, kBoundedReadBytes);
    OwnedByteRange range = TRY(read_opaque_resource_range(preserved, offset, piece, cancel));
    std::span<const std::uint8_t> read = range.bytes();
    // A short read is reported as the same conflict as differing bytes.
    if (read.size() != piece || !std::ranges::equal(read, authored.subspan(offset, piece)))
      return fail(kConflictingResourceBytes);
    offset += piece;
  }
  return {};
}

Status check_against_authored(const PreservedResource& preserved, const PackSegment& authored,
                              const CancelFlag& cancel) {
  const PackageJson* location = authored.descriptor.find("location");
  // The preserved descriptor is rebuilt with the authored location, so location alone never causes
  // a mismatch.
  PackageJson descriptor = preserved_descriptor(preserved, location ? *location : PackageJson());
  if (!package_json_eq(descriptor, authored.descriptor))
    return fail("Opaque resource conflicts with authored resource");
  ContentStoredForm stored = TRY(resource_stored_bytes(authored.owner));
  // The comparison uses the authored resource's stored form, as returned by resource_stored_bytes.
  return compare_preserved_bytes(preserved, stored.stored(), cancel);
}

}  // namespace

Status carry_opaque_resources(const PreservedResourceMap& preserved, PackLayout& pack,
                              const CancelFlag& cancel) {
  std::map<AuthoredIdentity, const PackSegment*> authored;
  for (const PackSegment& segment : pack.segments) authored.emplace(segment.identity, &segment);
  // Segments are gathered apart from the pack, with length and CRC continuing from the pack's, so
  // nothing in the pack changes until the loop completes.
  PackLayout carried{{}, pack.length, pack.crc32};
  for (const auto& [identity, resource] : preserved) {
    if (cancel.is_set()) return fail(kPackageOperationCancelled);
    if (auto found = authored.find(identity); found != authored.end()) {
      TRY(check_against_authored(*resource, *found->second, cancel));
      continue;
    }
    // The location is the carried length before this resource is added, which is the offset where
    // its bytes begin.
    PackageJson descriptor = preserved_descriptor(*resource, pack_location(decimal_text(carried.length)));
    // The length and CRC come from the preserved descriptor. extend_pack returns false on
    // overflow.
    if (!extend_pack(carried, resource->length, resource->crc32))
      return fail("Opaque package size overflow");
    carried.segments.push_back(
        {range_owner(resource), identity, std::move(descriptor), resource->length, resource->crc32, true});
  }
  // Reached only after every resource is handled; the carried segments follow the authored ones in
  // map order.
  std::ranges::move(carried.segments, std::back_inserter(pack.segments));
  pack.length = carried.length;
  pack.crc32 = carried.crc32;
  return {};
}

}  // namespace quib
