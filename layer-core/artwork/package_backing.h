#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "layer-core/memory/memory_budget_error.h"
#include "layer-core/memory/memory_inventory.h"
#include "layer-core/raster_storage/backing_failure_record.h"
#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// Why a read of an earlier package failed: its own text, or a refusal of the memory budget.
using PackageReadError = std::variant<std::string, MemoryBudgetError>;

// The bytes of an earlier package, read in ranges. A read answers the range, nothing
// when the bytes are not there yet, or an error.
class PackageByteSource {
 public:
  virtual ~PackageByteSource() = default;
  virtual std::expected<std::optional<OwnedByteRange>, PackageReadError> read_range(
      std::uint64_t offset, std::uint64_t length) const = 0;
};

// The read side of an earlier package, shared by everything read from it: its bytes are
// read in bounded ranges (the package writer's reads), and the first failure recorded for it
// stays for every reader. Drawings that hold it keep its bytes alive, so memory accounting
// counts it as a retained buffer of its length, under its address.
class PackageBacking final : public RetainedBufferOwner {
 public:
  PackageBacking(std::shared_ptr<const PackageByteSource> source, std::uint64_t length)
      : source_(std::move(source)), length_(length) {}

  const PackageByteSource& source() const { return *source_; }
  std::uint64_t length() const { return length_; }
  // Shared with the storage cells of tiles read from the same package.
  const std::shared_ptr<BackingFailureRecord>& failure() const { return failure_; }

  std::uint64_t retained_size() const override { return length_; }
  std::uint64_t retained_identity() const { return reinterpret_cast<std::uintptr_t>(this); }

 private:
  std::shared_ptr<const PackageByteSource> source_;
  std::uint64_t length_;
  std::shared_ptr<BackingFailureRecord> failure_ = std::make_shared<BackingFailureRecord>();
};

}  // namespace quib
