/*
 * Computes a resource's stored bytes, CRC-32 and SHA-256 so that each value is worked out at most
 * once per owner. resource_stored_bytes picks, by owner kind, the exact bytes a pack would write.
 * resource_checksum and resource_digest feed those bytes in slices through for_each_slice, which
 * tests the cancel flag between slices. fill_once keeps each result in the owner's
 * ResourceIntegrity cell under that cell's lock. A tile backed by a package entry with a known
 * checksum has it installed through install_resource_integrity first, so the cell is already
 * filled. Range owners are refused by every entry point.
 */
#include "layer-core/package_resources/resource_integrity_values.h"

#include <algorithm>
#include <mutex>

#include "layer-core/base/crc32.h"
#include "layer-core/base/invariant.h"
#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/package_cancellation.h"
#include "layer-core/package_resources/stored_form.h"

namespace quib {
namespace {

constexpr char kIntegrityAlreadyInitialized[] = "Resource integrity already initialized";

// Bytes, ShaderBytes and CoverageChunk owners fall to the default. Callers reject Range owners
// before reaching here, since content() stops the process for them.
const ResourceIntegrity& integrity_of(const ResourceOwner& owner) {
  switch (owner.kind()) {
    case ResourceOwnerKind::Tile: return owner.tile().storage->integrity;
    case ResourceOwnerKind::VectorChunk: return owner.vector_chunk().integrity;
    default: return owner.content().integrity;
  }
}

// Tiles and coverage chunks report false because their stored bytes are taken as held. For Bytes
// and ShaderBytes, asking may compute and cache the LZ4 stored form.
bool compressed_when_stored(const ResourceOwner& owner) {
  switch (owner.kind()) {
    case ResourceOwnerKind::Bytes:
    case ResourceOwnerKind::ShaderBytes: return content_stored_form(owner.content()).compressed;
    case ResourceOwnerKind::VectorChunk: return vector_chunk_stored_form(owner.vector_chunk()).compressed;
    default: return false;
  }
}

// A resident tile's block is handed out in place, even as a part of a shared buffer; a block
// read from elsewhere is pinned by its read, so it is copied out.
Result<ContentStoredForm> tile_stored_bytes(const RasterTile& tile) {
  OwnedByteRange range = TRY(tile_owned_bytes(*tile.storage));
  if (range.holder) return ContentStoredForm{exact_range_bytes(std::move(range)), false};
  // A range with no holder must lie inside its buffer before it is sliced; otherwise the process
  // stops.
  require_invariant(range.in_bounds(), "owned byte range outside its block");
  // The length is end minus start: a range from 100 to 164 yields a 64-byte view into the buffer.
  return ContentStoredForm(std::move(range.buffer), range.start, range.end - range.start);
}

// A tile's storage must be in good order before its values are read; a tile backed by an
// earlier package whose stored length and CRC-32 are known gets them installed.
Status prepare_tile_checksum(const RasterTile& tile) {
  // A storage failure is reported before any entry is consulted, so no checksum is installed or
  // computed for a failed tile.
  if (std::optional<std::string> failure = tile_storage_failure(*tile.storage))
    return fail(std::move(*failure));
  const std::shared_ptr<const PackageTileEntry>& entry = tile.storage->package_entry();
  // A tile with no package entry gets nothing installed; its checksum is computed from its bytes
  // later.
  if (entry == nullptr) return {};
  if (const StoredChecksum* known = entry->normalized.get())
    return install_resource_integrity(tile.storage->integrity, *known);
  return {};
}

Status cancelled_check(const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kPackageOperationCancelled);
  return {};
}

// Feeds the bytes to `add` in slices of at most 8 MiB, testing the flag before each slice
// and after the last.
template <typename Add>
Status for_each_slice(std::span<const std::uint8_t> bytes, const CancelFlag& cancel,
                      const AfterSlice& after_slice, Add add) {
  while (!bytes.empty()) {
    TRY(cancelled_check(cancel));
    // A 20 MiB input goes as slices of 8, 8 and 4 MiB with four flag tests in all. An empty input
    // skips the loop and tests the flag once.
    std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kIntegritySliceBytes));
    add(bytes.first(count));
    bytes = bytes.subspan(count);
    if (after_slice) after_slice();
  }
  return cancelled_check(cancel);
}

Result<Sha256Digest> sha256_in_slices(std::span<const std::uint8_t> bytes,
                                      const CancelFlag& cancel, const AfterSlice& after_slice) {
  // Hashing the slices in order gives the digest of the whole input.
  Sha256 hash;
  TRY(for_each_slice(bytes, cancel, after_slice,
                     [&](std::span<const std::uint8_t> slice) { hash.update(slice); }));
  return hash.finish();
}

// The once-only computation of one integrity cell: the filled value without the lock, else
// under the owner's lock with the flag tested again and the cell checked again.
template <typename Value, typename Compute>
Result<Value> fill_once(const ResourceIntegrity& integrity, const OnceCell<Value>& cell,
                        const CancelFlag& cancel, Compute compute) {
  // Tested even when the cell is filled, so a set flag fails a call whose value is already cached.
  TRY(cancelled_check(cancel));
  // A filled cell is answered without taking the lock.
  if (const Value* filled = cell.get()) return *filled;
  std::lock_guard guard(integrity.lock);
  // While this call waited for the lock, the flag may have been set, or another caller may have
  // filled the cell; both are checked again.
  TRY(cancelled_check(cancel));
  if (const Value* filled = cell.get()) return *filled;
  // Computed while holding the lock, so concurrent callers for one owner wait instead of computing
  // twice. A failed computation leaves the cell empty, and a later call tries again.
  Value value = TRY(compute());
  if (!cell.try_set(value)) return fail(kIntegrityAlreadyInitialized);
  return value;
}

}  // namespace

Result<ContentStoredForm> resource_stored_bytes(const ResourceOwner& owner) {
  switch (owner.kind()) {
    case ResourceOwnerKind::Tile: return tile_stored_bytes(owner.tile());
    case ResourceOwnerKind::Bytes:
    case ResourceOwnerKind::ShaderBytes: return content_stored_form(owner.content());
    case ResourceOwnerKind::CoverageChunk:
      // Coverage bytes are stored exactly as held. A payload that is not SharedBytes makes
      // std::get throw std::bad_variant_access.
      return ContentStoredForm{std::get<SharedBytes>(owner.content().payload()), false};
    case ResourceOwnerKind::VectorChunk: return vector_chunk_stored_form(owner.vector_chunk());
    // Range is the only kind that leaves the switch; every other kind returns inside it.
    case ResourceOwnerKind::Range: break;
  }
  return fail(kRangeResourcesUseBoundedReads);
}

Result<ResourceChecksumValue> resource_checksum(const ResourceOwner& owner,
                                                const CancelFlag& cancel,
                                                const AfterSlice& after_slice) {
  if (owner.kind() == ResourceOwnerKind::Range) return fail(kRangeResourcesUseBoundedReads);
  // Done before the cell is read, so a known package checksum is installed first and fill_once
  // answers it without reading bytes.
  if (owner.kind() == ResourceOwnerKind::Tile) TRY(prepare_tile_checksum(owner.tile()));
  const ResourceIntegrity& integrity = integrity_of(owner);
  StoredChecksum checksum = TRY(fill_once(integrity, integrity.checksum, cancel, [&]() -> Result<StoredChecksum> {
    ContentStoredForm stored = TRY(resource_stored_bytes(owner));
    return crc32_in_slices(stored.stored(), cancel, after_slice);
  }));
  // The compressed flag is worked out on each call; only the checksum is cached.
  return ResourceChecksumValue{checksum, compressed_when_stored(owner)};
}

Result<Sha256Digest> resource_digest(const ResourceOwner& owner, const CancelFlag& cancel,
                                     const AfterSlice& after_slice) {
  // There is no tile preparation here, so a tile's digest is always computed from its bytes on
  // first request.
  if (owner.kind() == ResourceOwnerKind::Range) return fail(kRangeResourcesUseBoundedReads);
  const ResourceIntegrity& integrity = integrity_of(owner);
  return fill_once(integrity, integrity.digest, cancel, [&]() -> Result<Sha256Digest> {
    ContentStoredForm stored = TRY(resource_stored_bytes(owner));
    return sha256_in_slices(stored.stored(), cancel, after_slice);
  });
}

Result<StoredChecksum> crc32_in_slices(std::span<const std::uint8_t> bytes,
                                       const CancelFlag& cancel, const AfterSlice& after_slice) {
  // The running CRC passes from slice to slice, so the sliced result matches one run over all
  // bytes.
  std::uint32_t crc = 0;
  TRY(for_each_slice(bytes, cancel, after_slice,
                     [&](std::span<const std::uint8_t> slice) { crc = crc32_of(slice, crc); }));
  // The length is the whole input's. A cancelled run returns the failure and no value.
  return StoredChecksum{bytes.size(), crc};
}

Status install_resource_integrity(const ResourceIntegrity& integrity, StoredChecksum value) {
  // Takes the same lock as fill_once, so an install never interleaves with a computation of the
  // same cell.
  std::lock_guard guard(integrity.lock);
  if (const StoredChecksum* filled = integrity.checksum.get()) {
    // An equal value is accepted, which makes repeated installs harmless.
    if (*filled != value) return fail("Conflicting immutable resource integrity");
    return {};
  }
  if (!integrity.checksum.try_set(value)) return fail(kIntegrityAlreadyInitialized);
  return {};
}

}  // namespace quib
