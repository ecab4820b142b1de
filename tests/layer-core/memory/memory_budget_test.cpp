/*
 * Tests of the memory budget. Owners are registered with a tier and an optional memory group. When
 * they report usage, the budget rebalances grants, group grants and allowances, and those
 * rebalances call the watchers, owner listeners and memory waiters. budget_with_limit makes a
 * budget of a given size, and budget_status reads its free bytes. Some tests take a BudgetGuard,
 * call the guarded entry points directly, and finish the guard before checking the results.
 */
#include "layer-core/memory/memory_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/layer-core/memory/budget_with_limit.h"

namespace quib::memory_budget_test {
namespace {

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;

// Counts the rebalances of a budget through a watcher.
struct RebalanceCounter {
  // The budget is handed this shared pointer; the watcher test shows a watcher whose last
  // reference is gone is not called.
  std::shared_ptr<const BudgetCallback> watcher;
  int count = 0;

  explicit RebalanceCounter(MemoryBudget& budget)
      : watcher(std::make_shared<const BudgetCallback>([this] { ++count; })) {
    add_budget_watcher(budget, watcher);
  }
};

TEST(MemoryBudget, RebalancesOnlyWhenAStoredFigureChanges) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  RebalanceCounter rebalances(*budget);
  auto owner = register_memory_owner(budget, 7, 0, std::nullopt);
  EXPECT_EQ(rebalances.count, 0) << "registering does not rebalance";
  update_owner_usage(*owner, {.usage = 10, .held = 10});
  EXPECT_EQ(rebalances.count, 1);
  update_owner_usage(*owner, {.usage = 10, .held = 10});
  EXPECT_EQ(rebalances.count, 1);
  // usage 5 and held 10 charge the same 10 bytes as before.
  update_owner_usage(*owner, {.usage = 5, .held = 10});
  EXPECT_EQ(rebalances.count, 1);
  // Releasing the last reference unregisters the owner: one more rebalance, and its 10 bytes
  // return, leaving the whole limit free.
  owner.reset();
  EXPECT_EQ(rebalances.count, 2) << "dropping an owner rebalances";
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);
}

TEST(MemoryBudget, WatchersThatAreGoneAreNotCalled) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  int calls = 0;
  auto watcher = std::make_shared<const BudgetCallback>([&calls] { ++calls; });
  add_budget_watcher(*budget, watcher);
  // run_watchers calls the watchers directly, without any usage change.
  run_watchers(*budget);
  EXPECT_EQ(calls, 1);
  // With the only shared pointer gone, the next run no longer reaches the callback.
  watcher.reset();
  run_watchers(*budget);
  EXPECT_EQ(calls, 1);
}

TEST(MemoryBudget, ListenersHearOfChangedGrantsAndGrownAllowances) {
  std::vector<std::string> heard;  // outlives the owners, whose release also calls listeners
  auto budget = testing::budget_with_limit(1024 * MiB);
  add_memory_group(*budget, 1, {.halved_source = 2000}, false);  // capacity 1000
  auto member = register_memory_owner(budget, 1, 0, 1);
  auto other = register_memory_owner(budget, 1, 0, 1);
  update_owner_usage(*member, {.usage = 1});  // a first plan: both may grow to 1000
  ASSERT_EQ(member->allowance(), 1000u);
  // Listeners are set after the first plan, so the grants of that plan are not heard as changes.
  set_owner_listener(*member, std::make_shared<const BudgetCallback>([&heard] { heard.push_back("member"); }));
  set_owner_listener(*other, std::make_shared<const BudgetCallback>([&heard] { heard.push_back("other"); }));

  update_owner_usage(*other, {.group_held = 300});
  // other's group grant moved (0 -> 300); member's grant did not and its allowance fell
  // (1000 -> 700), which is not announced.
  EXPECT_EQ(heard, std::vector<std::string>{"other"});
  EXPECT_EQ(member->allowance(), 700u);

  heard.clear();
  update_owner_usage(*other, {.group_held = 100});
  // member's allowance grew back to 900; other's group grant changed.
  EXPECT_EQ(heard, (std::vector<std::string>{"other", "member"}));
  EXPECT_EQ(member->allowance(), 900u);
}

TEST(MemoryBudget, WakesWaitersInArrivalOrder) {
  // Group capacity 800; B holds 600 of it, so A may grow to 200.
  std::vector<std::string> woken;
  auto budget = testing::budget_with_limit(1024 * MiB);
  add_memory_group(*budget, 1, {.capacity_source = 1000}, false);
  auto a = register_memory_owner(budget, 1, 0, 1);
  auto b = register_memory_owner(budget, 1, 0, 1);
  update_owner_usage(*b, {.group_held = 600});
  ASSERT_EQ(a->allowance(), 200u);

  auto waiter = [&woken](std::string name) { return [&woken, name] { woken.push_back(name); }; };
  // The 150 request fits the allowance of 200. The 900 request exceeds the group capacity of 800,
  // so it is woken at once as well.
  wait_for_memory(*a, 150, 0, waiter("fits now"));
  wait_for_memory(*a, 900, 0, waiter("beyond the group"));
  EXPECT_EQ(woken, (std::vector<std::string>{"fits now", "beyond the group"}));

  woken.clear();
  // Every one of these exceeds the allowance of 200, so none is woken yet.
  for (std::uint64_t amount : {300, 250, 700, 500}) wait_for_memory(*a, amount, 0, waiter(std::to_string(amount)));
  // The third argument is the threshold that the comment further down relies on. With the
  // allowance at 200, above 150, this waiter stays asleep.
  wait_for_memory(*a, 600, 150, waiter("threshold"));
  EXPECT_TRUE(woken.empty());

  // B shrinks to 300: A may grow to 500.
  update_owner_usage(*b, {.group_held = 300});
  // With an allowance of 500, the waiters for 300, 250 and 500 are served in arrival order,
  // although 700 came before 500 and stays waiting.
  EXPECT_EQ(woken, (std::vector<std::string>{"300", "250", "500"}));

  // B grows to 700: A's allowance (100) falls below the last waiter's threshold.
  woken.clear();
  update_owner_usage(*b, {.group_held = 700});
  EXPECT_EQ(woken, std::vector<std::string>{"threshold"});

  // The owner goes: its last waiter can never be served and is woken.
  woken.clear();
  a.reset();
  EXPECT_EQ(woken, std::vector<std::string>{"700"});
}

TEST(MemoryBudget, AWaiterOfAMemberSharingTheBudgetWaitsForFreeBytes) {
  // The group is unlimited, but every byte of the 384 MiB limit is held.
  auto budget = testing::budget_with_limit(384 * MiB);
  add_memory_group(*budget, 1, {.shares_budget = true}, false);
  auto member = register_memory_owner(budget, 1, 0, 1);
  auto hog = register_memory_owner(budget, 1, 0, std::nullopt);
  update_owner_usage(*hog, {.usage = 384 * MiB, .held = 384 * MiB});
  bool woken = false;
  wait_for_memory(*member, 1 * MiB, 0, [&woken] { woken = true; });
  EXPECT_FALSE(woken);
  // Freeing 1 MiB of the limit covers the member's 1 MiB wait, so it is woken.
  update_owner_usage(*hog, {.usage = 383 * MiB, .held = 383 * MiB});
  EXPECT_TRUE(woken);
}

TEST(MemoryBudget, ReservationsCountUntilDroppedOrDetached) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  auto unowned = reserve_memory(budget, 100 * MiB);
  // An unowned reservation is charged straight to the budget: 1024 - 100 = 924 MiB free.
  EXPECT_EQ(budget_status(*budget).free_bytes, 924 * MiB);
  unowned.reset();
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);

  auto owner = register_memory_owner(budget, 7, 0, std::nullopt);
  auto working = reserve_working_memory(owner, 50 * MiB, 0);
  // The working reservation shows in the owner's grant.
  EXPECT_EQ(owner->grant(), 50 * MiB);
  {
    BudgetGuard guard(*budget);
    EXPECT_EQ(detach_reservation(guard, *working, *owner), true);
    EXPECT_EQ(detach_reservation(guard, *working, *owner), false) << "already out of the table";
    guard.finish();
  }
  // Detaching zeroes the reservation's bytes and removes its 50 MiB from the grant, so releasing
  // it afterwards gives nothing back.
  EXPECT_FALSE(working->attached());
  EXPECT_EQ(working->bytes(), 0u);
  EXPECT_EQ(owner->grant(), 0u);
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);
  working.reset();  // nothing left to give back
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);
}

TEST(MemoryBudget, DetachingRefusesStrangers) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  auto elsewhere = testing::budget_with_limit(1024 * MiB);
  auto owner = register_memory_owner(budget, 7, 0, std::nullopt);
  auto stranger = register_memory_owner(elsewhere, 7, 0, std::nullopt);
  auto neighbour = register_memory_owner(budget, 8, 0, std::nullopt);
  auto foreign = reserve_memory(elsewhere, 10);
  auto working = reserve_working_memory(owner, 10, 0);

  BudgetGuard guard(*budget);
  // A reservation or owner from the other budget gets the budget error. An owner of this budget
  // that is not the reservation's owner gets the owner error.
  EXPECT_EQ(detach_reservation(guard, *foreign, *owner).error(), "Memory reservation belongs to another budget");
  EXPECT_EQ(detach_reservation(guard, *working, *stranger).error(), "Memory reservation belongs to another budget");
  EXPECT_EQ(detach_reservation(guard, *working, *neighbour).error(), "Working reservation belongs to another owner");
  EXPECT_EQ(write_owner_usage(guard, *stranger, {}).error(), "Memory owner belongs to another budget");
  guard.finish();
  // No refused call detached the working reservation.
  EXPECT_TRUE(working->attached());
}

TEST(MemoryBudget, TransientGroupsGoWithTheirLastMember) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  add_memory_group(*budget, 1, {.halved_source = 1000}, false);
  // The last argument, true here, is what the test expects to make group 2 go with its last
  // member.
  add_memory_group(*budget, 2, {.halved_source = 1000}, true);
  auto first = register_memory_owner(budget, 1, 0, 1);
  auto second = register_memory_owner(budget, 1, 0, 2);
  first.reset();
  second.reset();
  // A newcomer naming each group learns whether it still exists from its allowance.
  auto kept = register_memory_owner(budget, 1, 0, 1);
  auto gone = register_memory_owner(budget, 1, 0, 2);
  update_owner_usage(*kept, {.usage = 1});
  // Group 1 survives: a halved source of 1000 gives capacity 500.
  EXPECT_EQ(kept->allowance(), 500u);
  // Group 2 went with its last member, so a newcomer naming it gets no allowance.
  EXPECT_EQ(gone->allowance(), 0u);
}

TEST(MemoryBudget, TakesOverPublishedReportsOnAWorkingMemoryRequest) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  RebalanceCounter rebalances(*budget);
  auto owner = register_memory_owner(budget, 3, 0, std::nullopt);
  ASSERT_TRUE(owner->report().publish({.usage = 4 * MiB, .held = 2 * MiB}));
  // publish succeeds, but the grant stays 0 until a budget call takes the report over.
  EXPECT_EQ(owner->grant(), 0u) << "a report waits for the budget to take it over";

  request_working_memory(*owner, 1 * MiB);
  EXPECT_EQ(owner->state().requested.load(), 1 * MiB);
  // The grant takes the held 2 MiB from the report, not the 4 MiB of usage, and one rebalance
  // runs.
  EXPECT_EQ(owner->grant(), 2 * MiB);
  EXPECT_EQ(rebalances.count, 1);

  // A smaller request changes nothing; a larger one with no new report only runs the watchers.
  request_working_memory(*owner, 1 * MiB);
  EXPECT_EQ(rebalances.count, 1);
  request_working_memory(*owner, 2 * MiB);
  EXPECT_EQ(rebalances.count, 2);
  // Only the held 2 MiB is charged: 1024 - 2 = 1022 MiB free.
  EXPECT_EQ(budget_status(*budget).free_bytes, 1022 * MiB);
}

}  // namespace
}  // namespace quib::memory_budget_test
