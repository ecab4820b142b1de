/*
 * Tests how probe_from_readings turns raw system readings into a MemoryProbe, mainly how job
 * limits replace the system commit pair. It then probes the running machine and checks that
 * process_memory_budget returns one shared, sized budget. Table cases vary only the commit pair,
 * private usage and job readings. Physical figures are fixed, so each case also checks that they
 * pass through unchanged and that no fallback, override, conservative or pressure flag is set.
 */
#include "layer-core/memory/memory_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/memory/process_budget.h"

namespace quib::memory_probe_test {
namespace {

constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

struct CommitCase {
  const char* name;
  SystemMemoryReadings readings;
  std::optional<CommitPair> expected;
};

// The physical figures are the same in every case, 16 GiB total and 10 GiB available.
SystemMemoryReadings readings_with(std::optional<CommitPair> system, std::optional<std::uint64_t> private_usage,
                                   std::optional<JobMemoryReadings> job) {
  SystemMemoryReadings readings;
  readings.total_physical = 16 * GiB;
  readings.available_physical = 10 * GiB;
  readings.system_commit = system;
  readings.private_usage = private_usage;
  readings.job = job;
  return readings;
}

TEST(MemoryProbe, JobLimitsReplaceTheCommitPairOnlyWithLessHeadroom) {
  // Headroom is limit minus used. For example, a process limit of 4 GiB with 1 GiB private usage
  // gives {4, 1}, headroom 3, which replaces the system's 30 - 20 = 10. A later candidate wins
  // only with strictly less headroom, so job {8, 6}, headroom 2, wins and {8, 5}, headroom 3, does
  // not.
  const std::vector<CommitCase> cases = {
      {"outside any job", readings_with(CommitPair{30 * GiB, 20 * GiB}, 1 * GiB, std::nullopt),
       CommitPair{30 * GiB, 20 * GiB}},
      {"process limit, headroom 3 < 10",
       readings_with(CommitPair{30 * GiB, 20 * GiB}, 1 * GiB, JobMemoryReadings{4 * GiB, {}, {}}),
       CommitPair{4 * GiB, 1 * GiB}},
      {"process limit, equal headroom keeps the system pair",
       readings_with(CommitPair{10 * GiB, 7 * GiB}, 1 * GiB, JobMemoryReadings{4 * GiB, {}, {}}),
       CommitPair{10 * GiB, 7 * GiB}},
      {"job pair with strictly less headroom than the process pair",
       readings_with(CommitPair{30 * GiB, 20 * GiB}, 1 * GiB, JobMemoryReadings{4 * GiB, 8 * GiB, 6 * GiB}),
       CommitPair{8 * GiB, 6 * GiB}},
      {"job pair with equal headroom leaves the process pair",
       readings_with(CommitPair{30 * GiB, 20 * GiB}, 1 * GiB, JobMemoryReadings{4 * GiB, 8 * GiB, 5 * GiB}),
       CommitPair{4 * GiB, 1 * GiB}},
      {"job usage unreadable: private usage stands in",
       readings_with(CommitPair{30 * GiB, 20 * GiB}, 1 * GiB, JobMemoryReadings{{}, 2 * GiB, {}}),
       CommitPair{2 * GiB, 1 * GiB}},
      {"job usage and private usage unreadable: job limit ignored",
       readings_with(CommitPair{30 * GiB, 20 * GiB}, std::nullopt, JobMemoryReadings{4 * GiB, 2 * GiB, {}}),
       CommitPair{30 * GiB, 20 * GiB}},
      {"no system pair: the job pair is taken",
       readings_with(std::nullopt, 1 * GiB, JobMemoryReadings{{}, 6 * GiB, 7 * GiB}), CommitPair{6 * GiB, 7 * GiB}},
      {"in a job without limits", readings_with(std::nullopt, 1 * GiB, JobMemoryReadings{}), std::nullopt},
  };
  for (const CommitCase& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryProbe probe = probe_from_readings(test.readings);
    EXPECT_EQ(probe.total_physical, 16 * GiB);
    EXPECT_EQ(probe.available_physical, 10 * GiB);
    // Limit and used are expected to be both present or both absent.
    ASSERT_EQ(probe.commit_limit.has_value(), test.expected.has_value());
    ASSERT_EQ(probe.commit_used.has_value(), test.expected.has_value());
    if (test.expected) {
      EXPECT_EQ(*probe.commit_limit, test.expected->limit);
      EXPECT_EQ(*probe.commit_used, test.expected->used);
    }
    EXPECT_FALSE(probe.ceiling_fallback || probe.free_floor_override || probe.ceiling_override);
    EXPECT_FALSE(probe.conservative || probe.pressure);
  }
}

// Reads the real machine, so only relations between the figures are checked, never fixed values.
TEST(MemoryProbe, ReadsThisMachine) {
  MemoryProbe probe = probe_system_memory();
  ASSERT_TRUE(probe.total_physical);
  ASSERT_TRUE(probe.available_physical);
  EXPECT_GT(*probe.total_physical, 0u);
  EXPECT_LE(*probe.available_physical, *probe.total_physical);
  EXPECT_EQ(probe.commit_limit.has_value(), probe.commit_used.has_value());
}

TEST(ProcessBudget, IsMadeOnceAndSharedByEveryCaller) {
  const std::shared_ptr<MemoryBudget>& first = process_memory_budget();
  // Two calls are compared by the address of the budget they return.
  const std::shared_ptr<MemoryBudget>& second = process_memory_budget();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first.get(), second.get());
  BudgetStatus status = budget_status(*first);
  EXPECT_TRUE(status.sized);
  // The process budget must already be sized, with a limit of at least 384 MiB.
  EXPECT_GE(status.limit, 384 * MiB);
}

}  // namespace
}  // namespace quib::memory_probe_test
