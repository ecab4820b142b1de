/*
 * Reads bounded byte ranges from a package's immutable backing and turns read errors into text.
 * read_backing_range checks the backing's recorded failure before and after bounded_read.
 * bounded_read limits the length, catches offset overflow and ends past the backing, and checks
 * the range the source returns. exact_range_bytes then turns a range into bytes that do not pin a
 * larger block.
 */
#include "layer-core/package_resources/package_backing.h"

#include <utility>
#include <vector>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

void check_range_bounds(const OwnedByteRange& range) {
  require_invariant(range.in_bounds(), "owned byte range outside its block");
}

Result<std::optional<OwnedByteRange>> bounded_read(const PackageBacking& backing,
                                                   std::uint64_t offset, std::uint64_t length) {
  // The length limit comes first; for example offset 10 with length 8'388'608 passes it, then
  // fails below if the backing is shorter than 8'388'618 bytes.
  if (length > kBoundedReadBytes) return fail("Package read exceeds bounded range");
  std::optional<std::uint64_t> end = checked_add(offset, length);
  if (!end) return fail("Package range overflow");
  if (*end > backing.length()) return fail("Package range exceeds immutable backing");
  auto read = backing.source().read_range(offset, length);
  if (!read) return fail(package_read_error_text(read.error()));
  std::optional<OwnedByteRange> range = std::move(*read);
  // An empty optional from the source means the bytes are not yet available; it is passed on
  // without checks for the caller to handle.
  if (!range) return range;
  check_range_bounds(*range);
  // The source must return exactly the requested count; a short range fails instead of being
  // padded.
  if (range->end - range->start != length) return fail("Incomplete package range");
  // The retained buffer must also stay within the limit, so that a small read cannot keep a large
  // block alive.
  if (range->buffer->size() > kBoundedReadBytes) {
    return fail("Package range retains an oversized buffer");
  }
  return range;
}

}  // namespace

std::string package_read_error_text(const PackageReadError& error) {
  if (const MemoryBudgetError* refusal = std::get_if<MemoryBudgetError>(&error)) {
    return memory_error_text(*refusal);
  }
  return std::get<std::string>(error);
}

SharedBytes exact_range_bytes(OwnedByteRange range) {
  check_range_bounds(range);
  // The buffer is handed over itself only when no holder is attached and the range spans the whole
  // buffer; otherwise the bytes are copied into a new vector.
  if (!range.holder && range.start == 0 && range.end == range.buffer->size()) {
    return std::move(range.buffer);
  }
  std::span<const std::uint8_t> bytes = range.bytes();
  return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

std::optional<std::string> backing_failure(const PackageBacking& backing) {
  return backing_failure(*backing.failure());
}

std::string record_backing_failure(const PackageBacking& backing, std::string text) {
  return record_backing_failure(*backing.failure(), std::move(text));
}

Result<OwnedByteRange> read_backing_range(const PackageBacking& backing, std::uint64_t offset,
                                          std::uint64_t length) {
  if (std::optional<std::string> failure = backing_failure(backing)) return fail(*failure);
  Result<std::optional<OwnedByteRange>> read = bounded_read(backing, offset, length);
  // Checked again after the read, so a failure recorded during the read replaces its result, even
  // a successful one.
  if (std::optional<std::string> failure = backing_failure(backing)) return fail(*failure);
  std::optional<OwnedByteRange> range = TRY(std::move(read));
  // The pending case becomes a failure here, because this function's callers need actual bytes.
  if (!range) return fail("Package bytes are pending");
  return std::move(*range);
}

}  // namespace quib
