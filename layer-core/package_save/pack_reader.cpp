/*
 * Streams the stored bytes of a plan's segments as one sequence. read walks the segments in order
 * and skips those not stored. Range segments are read from their earlier package in bounded
 * pieces, with a running CRC checked once each ends. An authored segment is opened once, checked
 * against the planned length and CRC, then copied from memory. The index next_, the in-segment
 * offset position_, the open form current_ and the running crc_ carry state between calls.
 */
#include "layer-core/package_save/pack_reader.h"

#include <algorithm>
#include <utility>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/crc32.h"
#include "layer-core/base/invariant.h"
#include "layer-core/io/file.h"
#include "layer-core/package_resources/package_backing.h"
#include "layer-core/package_resources/preserved_resources.h"
#include "layer-core/package_resources/resource_integrity_values.h"

namespace quib {
namespace {

// Preserved resources are read from their earlier package in pieces of at most 8 MiB.
constexpr std::uint64_t kRangeReadBytes = 8'388'608;

}  // namespace

// Only pointers are kept, so the segments and the cancel flag must outlive the reader.
PackReader::PackReader(const std::vector<PackSegment>& segments, const CancelFlag& cancel)
    : segments_(&segments), cancel_(&cancel), crc_(0) {}

PackReader new_pack_reader(const PackagePlan& plan, const CancelFlag& cancel) {
  return PackReader(plan.segments, cancel);
}

Result<std::size_t> PackReader::read(std::span<std::uint8_t> dest) {
  if (cancel_->is_set()) return fail(kPackageOperationCancelled);
  // An empty destination returns 0 at once, without opening or finishing any segment.
  if (dest.empty()) return 0;
  for (;;) {
    if (current_) {
      std::span<const std::uint8_t> stored = current_->stored();
      // Copies as much of the open authored segment as fits in dest.
      std::uint64_t left = stored.size() - position_;
      std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, dest.size()));
      if (count > 0) {
        std::copy_n(stored.begin() + static_cast<std::ptrdiff_t>(position_), count, dest.begin());
        position_ += count;
        return count;
      }
      // The open segment is used up, so it is dropped and the walk moves to the next one.
      finish_segment();
    }
    if (next_ == segments_->size()) return 0;
    const PackSegment& segment = (*segments_)[next_];
    if (!segment.stored) {
      ++next_;
    } else if (segment.owner.kind() == ResourceOwnerKind::Range) {
      std::size_t count = TRY(read_range_segment(segment, dest));
      // A count of 0 means the range segment just ended and passed its CRC check, so the loop goes
      // on to the next segment.
      if (count > 0) return count;
    } else {
      // Once the segment is open, the next pass of the loop copies from it.
      TRY(open_authored_segment(segment));
    }
  }
}

Status PackReader::read_exact(std::span<std::uint8_t> dest) {
  return fill_exactly(*this, dest);
}

Result<std::size_t> PackReader::read_range_segment(const PackSegment& segment,
                                                   std::span<std::uint8_t> dest) {
  const PreservedResource& resource = segment.owner.preserved();
  // The subtraction saturates, so an offset at or past the length leaves 0 to read.
  std::uint64_t remaining = saturating_sub(resource.length, position_);
  // With a 20 MiB destination and 12 MiB remaining, calls return 8 MiB, then 4 MiB, then 0, which
  // triggers the CRC check.
  std::uint64_t count = std::min({std::uint64_t{dest.size()}, remaining, kRangeReadBytes});
  if (count == 0) {
    // The running CRC is reset for the next range segment whether or not the check passes.
    std::uint32_t crc = std::exchange(crc_, 0);
    if (crc != resource.crc32) {
      require_invariant(resource.backing != nullptr, "a preserved resource without its backing");
      return fail(record_backing_failure(*resource.backing, "Opaque resource checksum failed"));
    }
    // The reader advances only after the CRC matches.
    ++next_;
    position_ = 0;
    return 0;
  }
  OwnedByteRange range = TRY(read_opaque_resource_range(resource, position_, count, *cancel_));
  require_invariant(range.in_bounds() && range.end - range.start == count,
                    "a preserved resource read gave another length than asked");
  std::span<const std::uint8_t> bytes = range.bytes();
  // The CRC builds up across pieces in order, so it covers the whole resource by the end.
  crc_ = crc32_of(bytes, crc_);
  // count is at most dest.size(), so the copy fits.
  std::copy(bytes.begin(), bytes.end(), dest.begin());
  position_ += count;
  return static_cast<std::size_t>(count);
}

Status PackReader::open_authored_segment(const PackSegment& segment) {
  ContentStoredForm stored = TRY(resource_stored_bytes(segment.owner));
  ResourceChecksumValue checksum = TRY(resource_checksum(segment.owner, *cancel_));
  require_invariant(stored.bytes != nullptr, "a resource without stored bytes");
  // The stored size must equal the checksum's length, which must equal the planned length, and the
  // CRC must match the plan.
  if (stored.stored().size() != checksum.checksum.length ||
      checksum.checksum.length != segment.stored_length || checksum.checksum.crc32 != segment.crc32)
    return fail("Immutable resource changed during save");
  current_ = std::move(stored);
  position_ = 0;
  return {};
}

void PackReader::finish_segment() {
  // Advancing and resetting position_ together keep the offset relative to the new segment.
  current_.reset();
  ++next_;
  position_ = 0;
}

}  // namespace quib
