#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "layer-core/base/result.h"
#include "layer-core/base/shared_bytes.h"
#include "layer-core/memory/memory_budget_error.h"
#include "layer-core/raster_storage/backing_failure_record.h"
#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// Why a read of an earlier package failed: its own text, or a refusal of the memory budget.
using PackageReadError = std::variant<std::string, MemoryBudgetError>;

// The text a read failure reaches the user with.
std::string package_read_error_text(const PackageReadError& error);

// The bytes of an earlier package, read in ranges. A read answers the range, nothing
// when the bytes are not there yet, or an error.
class PackageByteSource {
 public:
  virtual ~PackageByteSource() = default;
  virtual std::expected<std::optional<OwnedByteRange>, PackageReadError> read_range(
      std::uint64_t offset, std::uint64_t length) const = 0;
};

// The read side of an earlier package, shared by everything read from it: its bytes are
// read in bounded ranges, and the first failure recorded for it stays for every reader.
class PackageBacking {
 public:
  PackageBacking(std::shared_ptr<const PackageByteSource> source, std::uint64_t length)
      : source_(std::move(source)), length_(length) {}

  const PackageByteSource& source() const { return *source_; }
  std::uint64_t length() const { return length_; }
  // Shared with the storage cells of tiles read from the same package.
  const std::shared_ptr<BackingFailureRecord>& failure() const { return failure_; }

 private:
  std::shared_ptr<const PackageByteSource> source_;
  std::uint64_t length_;
  std::shared_ptr<BackingFailureRecord> failure_ = std::make_shared<BackingFailureRecord>();
};

// The largest range one read may ask for, and the largest block a range may keep alive.
inline constexpr std::uint64_t kBoundedReadBytes = 8'388'608;

// Exactly the bytes of the range: its own block when the range covers that block whole and
// nothing else keeps it, else a copy (so a small range never pins a larger block).
SharedBytes exact_range_bytes(OwnedByteRange range);

// The backing's recorded failure, if any.
std::optional<std::string> backing_failure(const PackageBacking& backing);

// Records `text` as the backing's failure unless one is recorded already or the text is the
// memory-limit refusal; returns the failure in force.
std::string record_backing_failure(const PackageBacking& backing, std::string text);

// Exactly `length` bytes at `offset` of the backing, at most 8 MiB, from a block of at most
// 8 MiB; a failure recorded before or during the read wins.
Result<OwnedByteRange> read_backing_range(const PackageBacking& backing, std::uint64_t offset,
                                          std::uint64_t length);

}  // namespace quib
