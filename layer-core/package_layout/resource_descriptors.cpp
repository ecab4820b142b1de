/*
 * Builds the JSON descriptor of each resource a package carries and lays out the tile pack that
 * stores those resources. write_resource_descriptors checksums each resource, describes its stored
 * form and asks a PackDeduplicator whether an earlier stored segment already holds the same bytes.
 * The descriptor then either points at that segment's offset, or the new segment is appended to
 * the pack and its length and CRC-32 are folded in. The estimate functions build descriptors
 * without checksumming, filling each length, offset and CRC with its widest text so a manifest can
 * be measured before a save.
 */
#include "layer-core/package_layout/resource_descriptors.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "layer-core/base/sha256.h"
#include "layer-core/package_resources/descriptor_text.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/preserved_resources.h"
#include "layer-core/package_resources/resource_integrity_values.h"

namespace quib {
namespace {

// 2^64 − 1, whose decimal text is 20 digits long.
constexpr std::uint64_t kLargestLength = std::numeric_limits<std::uint64_t>::max();

// The longest length or offset a descriptor can hold, in decimal digits.
std::string largest_decimal() { return decimal_text(kLargestLength); }

// The descriptor members that depend on whether the stored bytes are compressed.
struct StoredDescription {
  PackageJson data;
  std::string encoding;
};

// The resource's length before compression. Byte and shader owners give their content's size and a
// vector chunk gives its recorded encoded length. A chunk without that length, and any other owner
// kind, fails.
Result<std::uint64_t> decoded_length(const ResourceOwner& owner) {
  switch (owner.kind()) {
    case ResourceOwnerKind::Bytes:
    case ResourceOwnerKind::ShaderBytes: return owner.content().bytes()->size();
    case ResourceOwnerKind::VectorChunk:
      if (const std::uint64_t* length = owner.vector_chunk().encoded_length.get()) return *length;
      return fail("Missing vector chunk length");
    default: return fail("Invalid resource compression owner");
  }
}

Result<StoredDescription> stored_description(const ImmutableResource& resource, bool compressed) {
  // Uncompressed bytes keep the resource's own data and encoding. Compressed bytes need object
  // data so that "decoded_bytes" can be added, and they switch to the LZ4 encoding.
  if (!compressed) return StoredDescription{resource.data, resource.encoding};
  std::uint64_t decoded = TRY(decoded_length(resource.owner));
  if (!resource.data.if_object()) return fail("Invalid resource descriptor");
  PackageJson data = resource.data;
  data.insert("decoded_bytes", PackageJson::text(decimal_text(decoded)));
  return StoredDescription{std::move(data), kCompressedBytesEncoding};
}

// A descriptor without its location, which waits for the pack layout.
PackageJson unlocated_descriptor(const AuthoredIdentity& identity, const std::string& type,
                                 StoredDescription described, StoredChecksum checksum) {
  // "bytes" and "crc32" come from the checksum of the stored form, so for compressed content they
  // describe the compressed bytes.
  return PackageJson::object({
      {"bytes", PackageJson::text(decimal_text(checksum.length))},
      {"crc32", PackageJson::text(crc32_text(checksum.crc32))},
      {"data", std::move(described.data)},
      {"encoding", PackageJson::text(std::move(described.encoding))},
      {"id", PackageJson::text(identity.hex())},
      {"type", PackageJson::text(type)},
  });
}

const std::string& location_offset(const PackSegment& segment) {
  // Every segment already in the pack had "location" inserted before it was appended, so both
  // lookups find a value for any earlier index.
  return *segment.descriptor.find("location")->find("offset")->if_string();
}

bool same_description(const PackSegment& a, const PackSegment& b) {
  // Length and CRC-32 already match through the deduplicator's key, and "id" differs between
  // resources, so it is not compared. A member missing on either side counts as a difference.
  for (const char* key : {"type", "data", "encoding"}) {
    const PackageJson* left = a.descriptor.find(key);
    const PackageJson* right = b.descriptor.find(key);
    if (!left || !right || !package_json_eq(*left, *right)) return false;
  }
  return true;
}

Result<bool> same_stored_bytes(const ResourceOwner& a, const ResourceOwner& b) {
  // The same owner means the same bytes, which avoids fetching the stored form of both.
  if (same_owner(a, b)) return true;
  ContentStoredForm left = TRY(resource_stored_bytes(a));
  ContentStoredForm right = TRY(resource_stored_bytes(b));
  return std::ranges::equal(left.stored(), right.stored());
}

// Finds the earlier stored segment whose bytes a new segment repeats. Segments are keyed by
// stored length and CRC-32; only when a key is shared are digests computed, and only
// between equal digests and equal descriptions are owners or bytes compared.
class PackDeduplicator {
 public:
  // Holds the segment vector itself rather than pointers to its elements, so the stored indices
  // stay valid as the vector grows and reallocates.
  PackDeduplicator(const std::vector<PackSegment>& segments, const CancelFlag& cancel)
      : segments_(&segments), cancel_(&cancel) {}

  // The index of the segment that `current` repeats; otherwise nothing, and `current`,
  // about to be appended at `index`, is entered as stored.
  Result<std::optional<std::size_t>> find_or_enter(const PackSegment& current, std::size_t index) {
    // The first segment with a given key stores only its index, and no digest is computed until a
    // second segment shares that key.
    auto [entry, fresh] = entries_.try_emplace({current.stored_length, current.crc32}, index);
    if (fresh) return std::nullopt;
    // On the first collision, the lone index becomes a digest map, and the earlier segment is
    // digested only now. Example: A is stored, then B arrives with the same length and CRC-32. A's
    // digest and then B's are taken, and if they are equal and the descriptions and bytes match, B
    // resolves to A's index.
    if (const std::size_t* single = std::get_if<std::size_t>(&entry->second)) {
      std::size_t earlier = *single;
      Sha256Digest digest = TRY(resource_digest((*segments_)[earlier].owner, *cancel_));
      entry->second = DigestLists{{digest, {earlier}}};
    }
    DigestLists& lists = std::get<DigestLists>(entry->second);
    std::vector<std::size_t>& candidates =
        lists[TRY(resource_digest(current.owner, *cancel_))];
    for (std::size_t candidate : candidates) {
      const PackSegment& earlier = (*segments_)[candidate];
      if (same_description(earlier, current) && TRY(same_stored_bytes(earlier.owner, current.owner)))
        return candidate;
    }
    // Only segments that will be stored are entered, so every candidate, and so every index
    // returned, names a segment that holds its own bytes and offset.
    candidates.push_back(index);
    return std::nullopt;
  }

 private:
  using DigestLists = std::map<Sha256Digest, std::vector<std::size_t>>;
  const std::vector<PackSegment>* segments_;
  const CancelFlag* cancel_;
  // Keyed by stored length and CRC-32. The value is a lone index until a collision, and after that
  // the stored indices grouped by SHA-256 digest.
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::variant<std::size_t, DigestLists>> entries_;
};

}  // namespace

Result<PackLayout> write_resource_descriptors(const PackageInventory& inventory,
                                              const CancelFlag& cancel) {
  // A worker-transfer inventory is refused before any resource is touched.
  if (inventory.worker_transfer)
    return fail("Worker transfer inventory cannot be written as a package");
  PackLayout pack;
  // One segment per resource, because a duplicate is still appended as a segment, with stored
  // false.
  pack.segments.reserve(inventory.resources.size());
  PackDeduplicator deduplicator(pack.segments, cancel);
  for (const auto& [identity, resource] : inventory.resources) {
    // The flag is tested before each resource, and the checksum and digest calls receive it as
    // well.
    if (cancel.is_set()) return fail(kPackageOperationCancelled);
    ResourceChecksumValue value = TRY(resource_checksum(resource.owner, cancel));
    StoredDescription described = TRY(stored_description(resource, value.compressed));
    PackSegment segment{resource.owner, identity,
                        unlocated_descriptor(identity, resource.type, std::move(described), value.checksum),
                        value.checksum.length, value.checksum.crc32, true};
    std::optional<std::size_t> original =
        TRY(deduplicator.find_or_enter(segment, pack.segments.size()));
    // Example: a 100-byte segment is stored at "0" and a 50-byte one at "100". A later copy of the
    // first gets "0", and the pack length stays 150.
    std::string offset = original ? location_offset(pack.segments[*original]) : decimal_text(pack.length);
    segment.descriptor.insert("location", pack_location(std::move(offset)));
    segment.stored = !original;
    // Only stored segments extend the pack's length and CRC-32. A duplicate adds nothing, and
    // overflow of the total length is an error.
    if (segment.stored && !extend_pack(pack, segment.stored_length, segment.crc32))
      return fail("Package resource length overflow");
    pack.segments.push_back(std::move(segment));
  }
  return pack;
}

void estimate_resource_descriptors(const std::map<AuthoredIdentity, ImmutableResource>& resources,
                                   std::vector<PackageJson>& descriptors) {
  for (const auto& [identity, resource] : resources) {
    ResourceOwnerKind kind = resource.owner.kind();
    PackageJson data = resource.data;
    // Only byte and shader contents with object data get the largest decoded length. Every
    // estimated descriptor claims the compressed encoding, whatever the save would choose.
    if ((kind == ResourceOwnerKind::Bytes || kind == ResourceOwnerKind::ShaderBytes) && data.if_object())
      data.insert("decoded_bytes", PackageJson::text(largest_decimal()));
    PackageJson descriptor =
        unlocated_descriptor(identity, resource.type, {std::move(data), kCompressedBytesEncoding},
                             StoredChecksum{kLargestLength, 0xFFFFFFFF});
    descriptor.insert("location", pack_location(largest_decimal()));
    descriptors.push_back(std::move(descriptor));
  }
}

void estimate_preserved_descriptors(std::span<const std::shared_ptr<const PreservedResource>> run,
                                    std::vector<PackageJson>& descriptors) {
  // Each preserved resource gets its descriptor from preserved_descriptor, placed at the widest
  // offset text.
  for (const std::shared_ptr<const PreservedResource>& resource : run)
    descriptors.push_back(preserved_descriptor(*resource, pack_location(largest_decimal())));
}

}  // namespace quib
