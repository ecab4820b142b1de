/*
 * Charges metadata lists in two steps: cost_of checks and prices a list without changing anything,
 * and commit deducts it, so a failed check leaves the budget as it was.
 */
#include "layer-photo/photo/heif/box/metadata_budget.h"

namespace quib {

Result<std::uint64_t> AvifMetadataBudget::cost_of(std::uint64_t count, std::uint64_t record_size,
                                                  std::uint64_t list_limit) const {
  TRY(check_cancelled(*cancel_));
  // The second test is a subtraction that cannot wrap, because commit only adds counts that passed
  // it, keeping records_ at or below the cap.
  if (count > list_limit || count > kMaxMetadataRecords - records_)
    return fail(kTooManyAvifMetadataRecords);
  // At most 65,536 records of a few dozen bytes: the product cannot wrap.
  const std::uint64_t cost = count * record_size + kMetadataListOverhead;
  if (cost > bytes_left_) return fail(kAvifMetadataOverBudget);
  return cost;
}

void AvifMetadataBudget::commit(std::uint64_t count, std::uint64_t cost) {
  bytes_left_ -= cost;
  bytes_charged_ += cost;
  records_ += count;
}

Status AvifMetadataBudget::charge(std::uint64_t count, std::uint64_t record_size,
                                  std::uint64_t list_limit) {
  commit(count, TRY(cost_of(count, record_size, list_limit)));
  return {};
}

}  // namespace quib
