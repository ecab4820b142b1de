#include "layer-core/memory/budget_policy.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quib::budget_policy_test {
namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kFloor = 384 * MiB;

MemoryProbe machine(std::optional<std::uint64_t> total, std::optional<std::uint64_t> available) {
  MemoryProbe probe;
  probe.total_physical = total;
  probe.available_physical = available;
  return probe;
}

MemoryProbe with_commit(MemoryProbe probe, std::uint64_t limit, std::uint64_t used) {
  probe.commit_limit = limit;
  probe.commit_used = used;
  return probe;
}

struct CreationCase {
  const char* name;
  MemoryProbe probe;
  std::uint64_t limit;
  bool sized;
};

MemoryProbe conservative(MemoryProbe probe) {
  probe.conservative = true;
  return probe;
}

MemoryProbe overridden(std::uint64_t free_floor, std::uint64_t ceiling, std::uint64_t available) {
  MemoryProbe probe;
  probe.available_physical = available;
  probe.free_floor_override = free_floor;
  probe.ceiling_override = ceiling;
  return probe;
}

MemoryProbe fallback_only(std::uint64_t ceiling) {
  MemoryProbe probe;
  probe.ceiling_fallback = ceiling;
  return probe;
}

TEST(BudgetPolicy, SizesANewBudgetFromTheProbe) {
  const std::vector<CreationCase> cases = {
      // Free floor 1,717,986,918; 10 GiB - floor - floor/4 = 8,589,934,593, below the
      // ceiling of 60 % of 16 GiB (10,307,921,510).
      {"16 GiB machine", with_commit(machine(16 * GiB, 10 * GiB), 30 * GiB, 10 * GiB), 8'589'934'593, true},
      // The job leaves 3 GiB of headroom, which caps the ceiling.
      {"job-limited process", with_commit(machine(16 * GiB, 10 * GiB), 4 * GiB, 1 * GiB), 3 * GiB, true},
      {"commit headroom of 100 MiB stops at the floor",
       with_commit(machine(16 * GiB, 10 * GiB), 1100 * MiB, 1000 * MiB), kFloor, true},
      // Free floor 1 GiB; 1.5 GiB - 1 GiB - 256 MiB = 256 MiB, raised to the floor.
      {"2 GiB machine", machine(2 * GiB, 3 * GiB / 2), kFloor, true},
      {"1 GiB machine, below the floor", machine(1 * GiB, 512 * MiB), kFloor, true},
      {"every query failed", MemoryProbe{}, kFloor, false},
      {"physical query failed, commit known", with_commit(MemoryProbe{}, 64 * GiB, 0), kFloor, false},
      // Without total memory the fallback is the ceiling candidate and, with no sample, the target.
      {"ceiling fallback", fallback_only(5 * GiB), 5 * GiB, true},
      // Conservative: floor max(15 % of 16 GiB, 768 MiB) = 2,576,980,377;
      // 10 GiB - floor - floor/4 = 7,516,192,769 under the 45 % ceiling of 7,730,941,132.
      {"conservative sizing", conservative(machine(16 * GiB, 10 * GiB)), 7'516'192'769, true},
      {"overrides", overridden(0, 5 * GiB, 10 * GiB), 5 * GiB, true},
      // 60 % of 2^64 - 1 needs 128-bit arithmetic: 11,068,046,444,225,730,969.
      {"the largest machine", machine(std::numeric_limits<std::uint64_t>::max(), std::nullopt),
       11'068'046'444'225'730'969u, true},
  };
  for (const CreationCase& test : cases) {
    SCOPED_TRACE(test.name);
    BudgetStatus status = budget_status(*create_memory_budget(test.probe));
    EXPECT_EQ(status.limit, test.limit);
    EXPECT_EQ(status.sized, test.sized);
    EXPECT_FALSE(status.pressure_latched);
  }
}

TEST(BudgetPolicy, AnUnsizedBudgetTakesTheFirstTimePathAgain) {
  auto budget = create_memory_budget(MemoryProbe{});
  budget_policy(*budget, fallback_only(6 * GiB), 1);
  EXPECT_EQ(budget_status(*budget).limit, 6 * GiB);
}

TEST(BudgetPolicy, StarvationCutsToThreeQuartersOnceThenFollowsOnlyALowerTarget) {
  // 16 GiB machine: limit 8,589,934,593, ceiling 10,307,921,510, free floor 1,717,986,918.
  auto budget = create_memory_budget(machine(16 * GiB, 10 * GiB));
  auto owner = register_memory_owner(budget, 7, 0, std::nullopt);
  update_owner_usage(*owner, {.usage = 8 * GiB, .held = 8 * GiB});

  // Two low samples: the window still holds 10 GiB, so nothing is starved.
  budget_policy(*budget, machine(16 * GiB, 1 * GiB), 1);
  budget_policy(*budget, machine(16 * GiB, 1 * GiB), 2);
  EXPECT_EQ(budget_status(*budget).limit, 8'589'934'593u);

  // Three samples below the floor: target 1 GiB + 8 GiB - 2,147,483,647 = 7,516,192,769;
  // the limit falls to min(3/4 of the limit, target) = 6,442,450,944.
  budget_policy(*budget, machine(16 * GiB, 1 * GiB), 3);
  BudgetStatus status = budget_status(*budget);
  EXPECT_EQ(status.limit, 6'442'450'944u);
  EXPECT_TRUE(status.pressure_latched);

  // Still starved, target above the limit: no second cut.
  budget_policy(*budget, machine(16 * GiB, 1 * GiB), 4);
  EXPECT_EQ(budget_status(*budget).limit, 6'442'450'944u);

  // Usage drops to 4 GiB: target 1 GiB + 4 GiB - 2,147,483,647 = 3,221,225,473 is lower.
  update_owner_usage(*owner, {.usage = 4 * GiB, .held = 4 * GiB});
  budget_policy(*budget, machine(16 * GiB, 1 * GiB), 5);
  EXPECT_EQ(budget_status(*budget).limit, 3'221'225'473u);
}

TEST(BudgetPolicy, PressureLatchesAndGrowthWaitsFiveThousandUnits) {
  auto budget = create_memory_budget(machine(16 * GiB, 10 * GiB));
  MemoryProbe pressure = machine(16 * GiB, 10 * GiB);
  pressure.pressure = true;
  budget_policy(*budget, pressure, 100);
  EXPECT_EQ(budget_status(*budget).limit, 6'442'450'944u);  // 3/4 of 8,589,934,593

  // Under pressure with three 7 GiB samples the target, 7 GiB - 2,147,483,647 =
  // 5,368,709,121, is lower and is followed.
  pressure.available_physical = 7 * GiB;
  for (std::uint64_t stamp : {300, 400}) budget_policy(*budget, pressure, stamp);
  EXPECT_EQ(budget_status(*budget).limit, 6'442'450'944u);
  budget_policy(*budget, pressure, 500);
  EXPECT_EQ(budget_status(*budget).limit, 5'368'709'121u);

  // Without pressure the latch clears; the limit may grow only 5000 units after its change.
  budget_policy(*budget, machine(16 * GiB, 10 * GiB), 5499);
  BudgetStatus status = budget_status(*budget);
  EXPECT_EQ(status.limit, 5'368'709'121u);
  EXPECT_FALSE(status.pressure_latched);
  budget_policy(*budget, machine(16 * GiB, 10 * GiB), 5500);
  EXPECT_EQ(budget_status(*budget).limit, 5'368'709'121u + 536'870'912u);
}

TEST(BudgetPolicy, ALowerTargetIsFollowedAtOnceAndGrowthStopsAtTheTarget) {
  auto budget = create_memory_budget(machine(16 * GiB, 10 * GiB));
  // Three samples of 5 GiB: target 5 GiB - 2,147,483,647 = 3,221,225,473, below 90 %.
  for (std::uint64_t stamp : {1, 2, 3}) budget_policy(*budget, machine(16 * GiB, 5 * GiB), stamp);
  EXPECT_EQ(budget_status(*budget).limit, 3'221'225'473u);
  // A new target of 6 GiB - 2,147,483,647 = 4,294,967,297: after 5000 units the limit grows
  // by 10 % (322,122,547), not straight to the target.
  budget_policy(*budget, machine(16 * GiB, 6 * GiB), 5003);
  EXPECT_EQ(budget_status(*budget).limit, 3'221'225'473u + 322'122'547u);
  // Two more steps of 10 % reach 4,287,451,104; the third stops at the target.
  budget_policy(*budget, machine(16 * GiB, 6 * GiB), 10003);
  budget_policy(*budget, machine(16 * GiB, 6 * GiB), 15003);
  budget_policy(*budget, machine(16 * GiB, 6 * GiB), 20003);
  EXPECT_EQ(budget_status(*budget).limit, 4'294'967'297u);
}

}  // namespace
}  // namespace quib::budget_policy_test
