/*
 * Decides which of an earlier package's preserved records and resources a save carries over,
 * builds descriptors for the carried resources, and reads their bytes back. collect_preserved
 * follows each copy-safe record's references through preserved resources, transitively. It keeps
 * the record only if every path ends at a written record or a preserved resource, and it gathers
 * the resources reached. read_opaque_resource_range maps an offset within a resource onto its
 * backing and checks cancellation on both sides of the read.
 */
#include "layer-core/package_resources/preserved_resources.h"

#include <utility>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/package_records/manifest_validation.h"
#include "layer-core/package_resources/descriptor_text.h"
#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/package_cancellation.h"

namespace quib {
namespace {

bool is_copy_safe(const PackageJson& record) {
  const PackageJson* copy_safe = record.find("copy_safe");
  // Only a boolean true counts; a missing member or any other value makes the record not
  // copy-safe.
  return copy_safe && copy_safe->if_bool() == true;
}

// The identities the resource's data and extra members refer to.
Result<std::vector<AuthoredIdentity>> resource_references(const PreservedResource& resource) {
  std::vector<AuthoredIdentity> found =
      TRY(resolve_manifest_references(resource.data, kPreservedReferenceLimit));
  // Extra members are scanned only when `extra` is an object.
  if (const PackageJson::Object* extra = resource.extra.if_object()) {
    for (const auto& [key, member] : *extra) {
      std::vector<AuthoredIdentity> more =
          TRY(resolve_manifest_references(member, kPreservedReferenceLimit));
      found.insert(found.end(), more.begin(), more.end());
    }
  }
  // Each resolution is limited separately, so the combined list is checked again; for example two
  // members giving 3'000'000 identities each pass singly but fail here.
  if (found.size() > kPreservedReferenceLimit) {
    return fail("Opaque resource references exceed limit");
  }
  return found;
}

// The preserved resources the record reaches, or nothing when it reaches an identity that
// is neither written nor preserved.
Result<std::optional<std::set<AuthoredIdentity>>> resources_reached(
    const PackageJson& record, const PreservedContent& preserved,
    const std::set<AuthoredIdentity>& written_records) {
  // Depth-first worklist, seeded with the record's own references.
  std::vector<AuthoredIdentity> work = TRY(resolve_manifest_references(record, kPreservedReferenceLimit));
  std::set<AuthoredIdentity> visited;
  while (!work.empty()) {
    AuthoredIdentity identity = work.back();
    work.pop_back();
    // A written record ends its path; it is neither followed nor added to the result.
    if (written_records.contains(identity)) continue;
    auto resource = preserved.resources.find(identity);
    // One unknown identity rejects the whole record, even when its other paths are fine.
    if (resource == preserved.resources.end()) return std::nullopt;
    // Marked visited only after the existence check, so shared resources and cycles are expanded
    // once.
    if (!visited.insert(identity).second) continue;
    std::vector<AuthoredIdentity> references = TRY(resource_references(*resource->second));
    work.insert(work.end(), references.begin(), references.end());
  }
  return visited;
}

}  // namespace

Result<PreservedSelection> collect_preserved(const PreservedContent& preserved,
                                             const std::set<AuthoredIdentity>& written_records) {
  PreservedSelection selection;
  std::set<AuthoredIdentity> needed;
  for (const auto& [identity, record] : preserved.records) {
    if (!is_copy_safe(record)) continue;
    std::optional<std::set<AuthoredIdentity>> reached =
        TRY(resources_reached(record, preserved, written_records));
    // A record that reaches an unknown identity is dropped without failing the save, but a
    // resolution error from TRY does fail it.
    if (!reached) continue;
    selection.records.push_back(record);
    // merge moves the reached identities into `needed`; ones already present stay behind in
    // `reached`.
    needed.merge(*reached);
  }
  // `needed` is a std::set, so the resources come out in ascending identity order, each once.
  for (const AuthoredIdentity& identity : needed) {
    auto resource = preserved.resources.find(identity);
    require_invariant(resource != preserved.resources.end(), "needed resource is not preserved");
    selection.resources.push_back(resource->second);
  }
  return selection;
}

PackageJson preserved_descriptor(const PreservedResource& resource, PackageJson location) {
  // An `extra` that is not an object is replaced by an empty object.
  PackageJson descriptor = resource.extra.if_object() ? resource.extra : PackageJson::object();
  descriptor.insert("id", PackageJson::text(resource.identity.hex()));
  descriptor.insert("type", PackageJson::text(resource.type));
  descriptor.insert("data", resource.data);
  descriptor.insert("encoding", PackageJson::text(resource.encoding));
  descriptor.insert("location", std::move(location));
  // Length and CRC are written as text, in the formats from descriptor_text.
  descriptor.insert("bytes", PackageJson::text(decimal_text(resource.length)));
  descriptor.insert("crc32", PackageJson::text(crc32_text(resource.crc32)));
  return descriptor;
}

Result<OwnedByteRange> read_opaque_resource_range(const PreservedResource& resource,
                                                  std::uint64_t offset, std::uint64_t length,
                                                  const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  std::optional<std::uint64_t> end = checked_add(offset, length);
  // The requested span must lie within the resource; for example with length 100, offset 90 and
  // length 20 give end 110 and fail.
  if (!end || *end > resource.length) return fail("Opaque resource read exceeds range");
  // Shifted by the resource's start in the earlier package's backing.
  std::optional<std::uint64_t> start = checked_add(resource.offset, offset);
  if (!start) return fail("Opaque resource offset overflow");
  OwnedByteRange range = TRY(read_backing_range(*resource.backing, *start, length));
  // Checked again after the read, so a cancel during it discards the bytes.
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  return range;
}

}  // namespace quib
