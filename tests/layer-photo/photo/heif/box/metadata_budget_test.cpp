/*
 * Tests how AvifMetadataBudget charges for metadata lists. A list of n records costs n times the
 * record size plus 64 bytes and counts n records against a per-list limit and a total of 65536. A
 * refused charge leaves the budget as it was, and a set CancelFlag is reported before any other
 * refusal.
 */
#include "layer-photo/photo/heif/box/metadata_budget.h"

#include <gtest/gtest.h>

namespace quib::metadata_budget_test {
namespace {

// For n = 100 and 12-byte records the list costs 1200 + 64 = 1264 bytes, so a budget of 1263
// refuses it and a budget of 1264 is left at exactly zero. reserve hands back an empty vector with
// room for n elements.
TEST(AvifMetadataBudget, AListCostsItsRecordsAnd64Bytes) {
  const CancelFlag cancel;
  for (std::uint64_t n : {0u, 1u, 100u, 4096u}) {
    SCOPED_TRACE(n);
    AvifMetadataBudget short_budget(cancel, 12 * n + 63);
    EXPECT_EQ(short_budget.reserve<int>(n, 12, 4096).error(), kAvifMetadataOverBudget);
    EXPECT_EQ(short_budget.bytes_left(), 12 * n + 63) << "a failed charge changes nothing";
    EXPECT_EQ(short_budget.records(), 0u);

    AvifMetadataBudget exact_budget(cancel, 12 * n + 64);
    const std::vector<int> list = exact_budget.reserve<int>(n, 12, 4096).value();
    EXPECT_TRUE(list.empty());
    EXPECT_GE(list.capacity(), n);
    EXPECT_EQ(exact_budget.bytes_left(), 0u);
    EXPECT_EQ(exact_budget.bytes_charged(), 12 * n + 64);
    EXPECT_EQ(exact_budget.records(), n);
  }
}

TEST(AvifMetadataBudget, CountsRecordsPerListAndInAll) {
  const CancelFlag cancel;
  AvifMetadataBudget budget(cancel, std::uint64_t{1} << 40);
  EXPECT_EQ(budget.charge(4097, 12, 4096).error(), kTooManyAvifMetadataRecords);
  EXPECT_TRUE(budget.charge(4096, 12, 4096).has_value());
  // 4096 + 61439 + 1 records reach the total of 65536 across lists. 61439 succeeding shows the
  // two-argument form is not held to 4096 per list.
  EXPECT_TRUE(budget.charge(65536 - 4096 - 1, 16).has_value());
  EXPECT_TRUE(budget.charge(1, 4).has_value());
  const std::uint64_t charged = budget.bytes_charged();
  EXPECT_EQ(budget.charge(1, 4).error(), kTooManyAvifMetadataRecords);
  EXPECT_TRUE(budget.charge(0, 4).has_value()) << "an empty list takes no record";
  EXPECT_EQ(budget.records(), 65536u);
  EXPECT_EQ(budget.bytes_charged(), charged + 64) << "an empty list still costs 64 bytes";
}

// A zero budget and 5000 records over the per-list limit would each be refused, yet the cancel
// text is the one returned.
TEST(AvifMetadataBudget, TheCancelFlagWinsOverEveryOtherRefusal) {
  CancelFlag cancel;
  cancel.set(1);
  AvifMetadataBudget budget(cancel, 0);
  EXPECT_EQ(budget.charge(5000, 12, 4096).error(), kImageOperationCancelled);
  EXPECT_EQ(budget.bytes_charged(), 0u);
}

}  // namespace
}  // namespace quib::metadata_budget_test
