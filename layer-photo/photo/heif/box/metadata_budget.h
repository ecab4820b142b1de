#pragma once

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/base/cancel_flag.h"

namespace quib {

inline constexpr char kTooManyAvifMetadataRecords[] = "Too many AVIF metadata records";
inline constexpr char kAvifMetadataOverBudget[] = "AVIF metadata exceeds the codec budget";
inline constexpr char kAvifMetadataAllocationFailed[] = "AVIF metadata allocation failed";

// Records one container parse may reserve in all.
inline constexpr std::uint64_t kMaxMetadataRecords = 65536;
// What every list or single record costs on top of its records.
inline constexpr std::uint64_t kMetadataListOverhead = 64;
// A list without a limit of its own.
inline constexpr std::uint64_t kNoListLimit = std::numeric_limits<std::uint64_t>::max();

// The bytes and records the lists of one container parse may use, charged as they are built.
class AvifMetadataBudget {
 public:
  AvifMetadataBudget(const CancelFlag& cancel, std::uint64_t bytes)
      : cancel_(&cancel), bytes_left_(bytes) {}

  const CancelFlag& cancel() const { return *cancel_; }
  std::uint64_t bytes_left() const { return bytes_left_; }
  std::uint64_t bytes_charged() const { return bytes_charged_; }
  std::uint64_t records() const { return records_; }

  // Charges a list of `count` records of `record_size` bytes: the cancel flag, the list's own
  // limit and the records left, then the bytes. A failed charge changes nothing.
  Status charge(std::uint64_t count, std::uint64_t record_size,
                std::uint64_t list_limit = kNoListLimit);

  // Charges as above and returns an empty list with room for `count` records.
  template <typename Record>
  Result<std::vector<Record>> reserve(std::uint64_t count, std::uint64_t record_size,
                                      std::uint64_t list_limit = kNoListLimit);

 private:
  Result<std::uint64_t> cost_of(std::uint64_t count, std::uint64_t record_size,
                                std::uint64_t list_limit) const;
  void commit(std::uint64_t count, std::uint64_t cost);

  const CancelFlag* cancel_;
  std::uint64_t bytes_left_;
  std::uint64_t bytes_charged_ = 0;
  std::uint64_t records_ = 0;
};

// Appends one record already charged to the budget.
template <typename Record>
Status append_record(std::vector<Record>& list, Record record) {
  try {
    list.push_back(std::move(record));
  } catch (const std::bad_alloc&) {
    return fail(kAvifMetadataAllocationFailed);
  }
  return {};
}

template <typename Record>
Result<std::vector<Record>> AvifMetadataBudget::reserve(std::uint64_t count,
                                                        std::uint64_t record_size,
                                                        std::uint64_t list_limit) {
  const std::uint64_t cost = TRY(cost_of(count, record_size, list_limit));
  std::vector<Record> list;
  try {
    list.reserve(count);
  } catch (const std::bad_alloc&) {
    return fail(kAvifMetadataAllocationFailed);
  }
  commit(count, cost);
  return list;
}

}  // namespace quib
