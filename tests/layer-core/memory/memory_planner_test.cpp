#include "layer-core/memory/memory_planner.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "layer-core/memory/memory_budget.h"
#include "tests/layer-core/memory/budget_with_limit.h"

namespace quib::memory_planner_test {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

struct FillCase {
  const char* name;
  std::uint64_t pool;
  std::vector<std::uint64_t> wants;
  std::vector<std::uint64_t> received;
  std::uint64_t left;
};

TEST(FairShareFill, HandsOutEqualSharesWalkAfterWalk) {
  const std::vector<FillCase> cases = {
      {"second walk gives the last byte to the first entry", 10, {10, 10, 10}, {4, 3, 3}, 0},
      {"a share of at least one byte", 2, {5, 5, 5}, {1, 1, 0}, 0},
      {"met wants take nothing and do not dilute the share", 9, {0, 100, 2}, {0, 7, 2}, 0},
      {"pool larger than every want", 100, {10, 20}, {10, 20}, 70},
      {"empty pool", 0, {5}, {0}, 0},
      {"no entries", 5, {}, {}, 5},
      {"the whole range", kMax, {kMax, kMax}, {kMax / 2 + 1, kMax / 2}, 0},
  };
  for (const FillCase& test : cases) {
    SCOPED_TRACE(test.name);
    FairShareFill fill = fair_share_fill(test.pool, test.wants);
    EXPECT_EQ(fill.received, test.received);
    EXPECT_EQ(fill.left, test.left);
  }
}

TEST(MemoryPlanner, DocumentOwnersAreGrantedWhatTheyHold) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  auto marked = register_memory_owner(budget, 7, 0, std::nullopt);
  auto unmarked = register_memory_owner(budget, 8, 0, std::nullopt);
  update_owner_usage(*marked, {.usage = 1000, .held = 1000});
  update_owner_usage(*unmarked, {.usage = 500, .held = 500});
  EXPECT_EQ(marked->grant(), 1000u);
  EXPECT_EQ(unmarked->grant(), 500u);
  for (const auto& owner : {marked, unmarked}) {
    EXPECT_EQ(owner->group_grant(), 0u);
    EXPECT_EQ(owner->allowance(), 0u);
  }
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB - 1500);
}

TEST(MemoryPlanner, ServesTiersInOrderAndTrimsToTheSpare) {
  // Limit 384 MiB. A (tier 0) is charged 200 MiB and wants 300 MiB; B (tier 1) is charged
  // 150 MiB and wants 300 MiB; neither holds anything, so the free pool is the whole limit.
  // Budget passes: A takes its 300 MiB, B the remaining 84 MiB. Spare: 384 - 200 - 150 =
  // 34 MiB, all of it to A (tier 0), whose grant is trimmed to 200 + 34 = 234 MiB; B is
  // already charged beyond its 84 MiB and keeps it.
  auto budget = testing::budget_with_limit(384 * MiB);
  auto a = register_memory_owner(budget, 1, 0, std::nullopt);
  auto b = register_memory_owner(budget, 1, 1, std::nullopt);
  update_owner_usage(*b, {.usage = 150 * MiB, .wanted = 300 * MiB});
  update_owner_usage(*a, {.usage = 200 * MiB, .wanted = 300 * MiB});
  EXPECT_EQ(a->grant(), 234 * MiB);
  EXPECT_EQ(b->grant(), 84 * MiB);
}

TEST(MemoryPlanner, PlansGroupSharesAndAllowances) {
  // Group: capacity 80 % of 1000 = 800, reserve 100, shares the budget.
  // A (tier 0) holds 100 in the group and wants 400; B (tier 1) wants 500, desires 600.
  // Group room 700; upper shares: A 100 + 300 = 400, B 300 (the rest of 600); lower
  // shares the same. The budget passes lift the group grants to them: A 400, B 300.
  // Allowances: A 800 - 100 (reserve) - 0 (others) = 700; B 800 - 100 - 100 = 600.
  auto budget = testing::budget_with_limit(1024 * MiB);
  add_memory_group(*budget, 1, {.capacity_source = 1000, .reserve = 100, .shares_budget = true}, false);
  auto a = register_memory_owner(budget, 1, 0, 1);
  auto b = register_memory_owner(budget, 1, 1, 1);
  update_owner_usage(*a, {.group_held = 100, .group_wanted = 400});
  update_owner_usage(*b, {.group_wanted = 500, .group_desired = 600});
  EXPECT_EQ(a->grant(), 0u);
  EXPECT_EQ(a->group_grant(), 400u);
  EXPECT_EQ(b->group_grant(), 300u);
  EXPECT_EQ(a->allowance(), 700u);
  EXPECT_EQ(b->allowance(), 600u);
  // The flagged member's group holding counts against the budget.
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB - 100);
}

TEST(MemoryPlanner, ReservationsAddToTheGrantAndSumsSaturate) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  auto owner = register_memory_owner(budget, 7, 0, std::nullopt);
  auto reservation = reserve_working_memory(owner, 200, 0);
  update_owner_usage(*owner, {.usage = 1000, .held = 1000});
  EXPECT_EQ(owner->grant(), 1200u);

  auto huge = register_memory_owner(budget, 7, 0, std::nullopt);
  update_owner_usage(*huge, {.usage = kMax, .held = kMax});
  EXPECT_EQ(huge->grant(), kMax);
  EXPECT_EQ(budget_status(*budget).free_bytes, 0u);
  auto more = reserve_working_memory(huge, 10, 0);
  EXPECT_EQ(huge->grant(), kMax) << "held plus reserved stops at the top of the range";
  EXPECT_EQ(owner->grant(), 1200u);
}

}  // namespace
}  // namespace quib::memory_planner_test
