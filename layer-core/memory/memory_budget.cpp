/*
 * Keeps a shared memory budget: owners, groups, reservations and waiting requests live in
 * BudgetState behind the budget's lock, which BudgetGuard takes on construction. Each mutation
 * either finishes the guard, which unlocks or rebalances if marked, or rebalances directly.
 * Rebalancing runs plan_budget, sorts waiters into woken and kept, unlocks, and only then calls
 * listeners, waiter callbacks and watchers. Because callbacks run outside the lock, they can call
 * back into the budget. Owners and reservations release their state in their destructors.
 */
#include "layer-core/memory/memory_budget.h"

#include <algorithm>
#include <limits>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"
#include "layer-core/memory/budget_policy.h"
#include "layer-core/memory/memory_planner.h"

namespace quib {
namespace {

constexpr std::uint64_t kHighestTier = 3;

// Whether a waiting request may go on now (or can never be satisfied).
bool should_wake(const BudgetState& state, const MemoryWaiter& waiter) {
  auto found = state.owners.find(waiter.owner);
  // A waiter whose owner is gone, or whose request exceeds what the group could ever give, is
  // woken rather than kept forever.
  if (found == state.owners.end()) return true;
  const OwnerEntry& owner = found->second;
  std::uint64_t allowance = owner_allowance(state, waiter.owner);
  if (allowance < waiter.threshold) return true;
  const MemoryGroup* group = state.group_of(owner);
  if (!group) return true;
  // Room is the group's capacity less the reserve held for its charged members, capped by the
  // overall limit when the group shares the budget.
  std::uint64_t room = saturating_sub(group_capacity(*group),
                                      group_reserve(*group, group_members_charged(state, *owner.group)));
  if (group->shares_budget) room = std::min(room, state.limit);
  if (waiter.amount > room) return true;
  std::uint64_t holding = saturating_add(owner.figures.group_held, owner.group_reserved);
  std::uint64_t needed = saturating_sub(waiter.amount, holding);
  // The owner already holds enough.
  if (needed == 0) return true;
  // A flagged owner waits until the budget's free bytes cover the shortfall.
  if (state.flagged(owner) && state.free_bytes() < needed) return false;
  // For example, an amount of 100 with 30 group held and 20 group reserved leaves 50 needed; an
  // allowance of 120 leaves 70, so the waiter wakes.
  return saturating_sub(allowance, holding) >= needed;
}

// Takes a reservation entry's bytes off the totals it was counted in.
void release_reserved_bytes(BudgetState& state, const ReservationEntry& entry) {
  // Reservations without an owner are counted in one budget-wide total.
  if (!entry.owner) {
    state.unowned_reserved = saturating_sub(state.unowned_reserved, entry.bytes);
    return;
  }
  OwnerEntry& owner = state.owner(*entry.owner);
  owner.reserved = saturating_sub(owner.reserved, entry.bytes);
  // Subtractions saturate, so they never wrap below zero.
  owner.group_reserved = saturating_sub(owner.group_reserved, entry.group_bytes);
}

// Takes over every owner's finished report that is newer than the last one taken.
bool take_over_reports(BudgetState& state) {
  bool changed = false;
  for (auto& [id, owner] : state.owners) {
    std::optional<OwnerReport::Snapshot> report = owner.report->read();
    // Skips owners with no finished report, or whose report sequence was already taken.
    if (!report || report->sequence == owner.report_sequence) continue;
    owner.report_sequence = report->sequence;
    ChargedFigures figures = charged_figures(report->figures);
    // Returns true only if some owner's charged figures differ, which lets the caller skip a
    // rebalance.
    changed |= figures != owner.figures;
    owner.figures = figures;
  }
  return changed;
}

std::shared_ptr<MemoryReservation> add_reservation(const std::shared_ptr<MemoryBudget>& budget,
                                                   ReservationEntry entry,
                                                   std::shared_ptr<MemoryOwner> owner) {
  BudgetGuard guard(*budget);
  BudgetState& state = guard.state();
  require_invariant(state.next_reservation_id != std::numeric_limits<std::uint64_t>::max(),
                    "Memory reservation identity exhausted");
  // Ids start at 1, and the check above stops the pre-increment from wrapping.
  std::uint64_t id = ++state.next_reservation_id;
  if (owner) {
    OwnerEntry& owner_entry = state.owner(owner->id());
    owner_entry.reserved = saturating_add(owner_entry.reserved, entry.bytes);
    owner_entry.group_reserved = saturating_add(owner_entry.group_reserved, entry.group_bytes);
  } else {
    state.unowned_reserved = saturating_add(state.unowned_reserved, entry.bytes);
  }
  state.reservations.emplace(id, entry);
  auto reservation = std::make_shared<MemoryReservation>(budget, id, entry.bytes, std::move(owner));
  // Every new reservation triggers a rebalance.
  guard.rebalance();
  return reservation;
}

}  // namespace

// The budget lock is held from construction until finish or rebalance releases it.
BudgetGuard::BudgetGuard(MemoryBudget& budget) : budget_(budget), lock_(budget.lock_) {}

void BudgetGuard::finish() {
  if (rebalance_) {
    // rebalance unlocks itself; otherwise the guard just unlocks.
    rebalance();
  } else {
    lock_.unlock();
  }
}

void BudgetGuard::rebalance() {
  BudgetState& state = budget_.state_;
  std::vector<SharedCallback> listeners = plan_budget(state);
  std::vector<MemoryWaiter> woken;
  std::vector<MemoryWaiter> kept;
  for (MemoryWaiter& waiter : state.waiters)
    (should_wake(state, waiter) ? woken : kept).push_back(std::move(waiter));
  state.waiters = std::move(kept);
  // Unlocks before any callback so listeners and waiters may re-enter the budget without deadlock.
  lock_.unlock();
  for (SharedCallback& listener : listeners) {
    (*listener)();
    // Drops each listener reference right after its call.
    listener.reset();
  }
  for (MemoryWaiter& waiter : woken) {
    waiter.callback();
    waiter.callback = nullptr;
  }
  run_watchers(budget_);
}

MemoryOwner::MemoryOwner(std::shared_ptr<MemoryBudget> budget, std::shared_ptr<OwnerSharedState> state,
                         std::shared_ptr<OwnerReport> report, std::uint64_t id)
    : budget_(std::move(budget)), state_(std::move(state)), report_(std::move(report)), id_(id) {}

MemoryOwner::~MemoryOwner() {
  BudgetGuard guard(*budget_);
  BudgetState& state = guard.state();
  state.owners.erase(id_);
  // Removes transient groups that no remaining owner belongs to.
  std::erase_if(state.groups, [&state](const auto& group) {
    return state.transient_groups.contains(group.first) &&
           std::none_of(state.owners.begin(), state.owners.end(),
                        [&group](const auto& owner) { return owner.second.group == group.first; });
  });
  // Keeps transient_groups in step with the groups actually left.
  std::erase_if(state.transient_groups, [&state](std::uint64_t id) { return !state.groups.contains(id); });
  guard.rebalance();
}

MemoryReservation::MemoryReservation(std::shared_ptr<MemoryBudget> budget, std::uint64_t id,
                                     std::uint64_t bytes, std::shared_ptr<MemoryOwner> owner)
    : budget_(std::move(budget)), id_(id), bytes_(bytes), owner_(std::move(owner)) {}

MemoryReservation::~MemoryReservation() {
  BudgetGuard guard(*budget_);
  BudgetState& state = guard.state();
  auto found = state.reservations.find(id_);
  // A reservation already detached has no entry left, so its destructor only unlocks.
  if (found == state.reservations.end()) {
    guard.finish();
    return;
  }
  release_reserved_bytes(state, found->second);
  state.reservations.erase(found);
  guard.rebalance();
}

std::shared_ptr<MemoryBudget> create_memory_budget(const MemoryProbe& probe) {
  auto budget = std::make_shared<MemoryBudget>();
  budget_policy(*budget, probe, 0);
  return budget;
}

std::shared_ptr<MemoryOwner> register_memory_owner(const std::shared_ptr<MemoryBudget>& budget,
                                                   std::uint64_t owner_class, std::uint64_t tier,
                                                   std::optional<std::uint64_t> group) {
  // Tiers run from 0 to kHighestTier.
  require_invariant(tier <= kHighestTier, "memory owner tier out of range");
  BudgetGuard guard(*budget);
  BudgetState& state = guard.state();
  require_invariant(state.next_owner_id != std::numeric_limits<std::uint64_t>::max(),
                    "Memory owner identity exhausted");
  std::uint64_t id = ++state.next_owner_id;
  OwnerEntry entry;
  entry.group = group;
  entry.tier = tier;
  entry.owner_class = owner_class;
  entry.shared = std::make_shared<OwnerSharedState>();
  entry.report = std::make_shared<OwnerReport>();
  auto owner = std::make_shared<MemoryOwner>(budget, entry.shared, entry.report, id);
  state.owners.emplace(id, std::move(entry));
  // Registering adds an owner without rebalancing.
  guard.finish();
  return owner;
}

Result<bool> write_owner_usage(BudgetGuard& guard, const MemoryOwner& owner, const OwnerFigures& figures) {
  if (owner.budget().get() != &guard.budget()) return fail(kOwnerOfAnotherBudget);
  OwnerEntry& entry = guard.state().owner(owner.id());
  ChargedFigures charged = charged_figures(figures);
  bool changed = charged != entry.figures;
  entry.figures = charged;
  // Records the report sequence now current, so take_over_reports will not replace these figures
  // with a report bearing that same sequence.
  entry.report_sequence = owner.report().sequence();
  return changed;
}

void update_owner_usage(const MemoryOwner& owner, const OwnerFigures& figures) {
  BudgetGuard guard(*owner.budget());
  Result<bool> changed = write_owner_usage(guard, owner, figures);
  require_invariant(changed.has_value(), kOwnerOfAnotherBudget);
  // Marks a rebalance only when the charged figures changed.
  if (*changed) guard.mark_rebalance();
  guard.finish();
}

void request_working_memory(const MemoryOwner& owner, std::uint64_t amount) {
  std::atomic<std::uint64_t>& requested = owner.state().requested;
  std::uint64_t current = requested.load();
  do {
    // requested only rises: with 64 stored, a request for 32 returns here, while one for 128
    // stores 128; a failed exchange reloads current and retries.
    if (current >= amount) return;
  } while (!requested.compare_exchange_weak(current, amount));
  BudgetGuard guard(*owner.budget());
  // Rebalancing runs the watchers itself; otherwise they are run explicitly below, so watchers run
  // either way.
  if (take_over_reports(guard.state())) {
    guard.rebalance();
    return;
  }
  guard.finish();
  run_watchers(*owner.budget());
}

Result<bool> detach_reservation(BudgetGuard& guard, MemoryReservation& reservation,
                                const MemoryOwner& owner) {
  if (reservation.budget().get() != &guard.budget() || owner.budget().get() != &guard.budget())
    return fail(kReservationOfAnotherBudget);
  BudgetState& state = guard.state();
  auto found = state.reservations.find(reservation.id());
  // Returns false when the reservation was already detached.
  if (found == state.reservations.end()) return false;
  // A reservation owned by another owner is refused; an unowned one may be detached by any owner.
  if (found->second.owner && *found->second.owner != owner.id()) return fail(kReservationOfAnotherOwner);
  release_reserved_bytes(state, found->second);
  state.reservations.erase(found);
  reservation.bytes_ = 0;
  reservation.attached_ = false;
  // The caller's guard performs the rebalance when it finishes.
  guard.mark_rebalance();
  return true;
}

void run_watchers(MemoryBudget& budget) {
  std::vector<std::shared_ptr<const BudgetCallback>> alive;
  {
    std::lock_guard lock(budget.watcher_lock_);
    // Copies live callbacks under the watcher lock and calls them after it is released, so a
    // callback can add watchers.
    std::erase_if(budget.watchers_, [](const auto& watcher) { return watcher.expired(); });
    for (const auto& watcher : budget.watchers_)
      if (auto callback = watcher.lock()) alive.push_back(std::move(callback));
  }
  for (const auto& callback : alive) (*callback)();
}

void add_memory_group(MemoryBudget& budget, std::uint64_t group_id, const MemoryGroup& group,
                      bool transient) {
  BudgetGuard guard(budget);
  // Replaces any group already under that id.
  guard.state().groups.insert_or_assign(group_id, group);
  if (transient) guard.state().transient_groups.insert(group_id);
  guard.rebalance();
}

void set_owner_listener(const MemoryOwner& owner, SharedCallback listener) {
  BudgetGuard guard(*owner.budget());
  guard.state().owner(owner.id()).shared->listener = std::move(listener);
  // Setting a listener does not replan.
  guard.finish();
}

void add_budget_watcher(MemoryBudget& budget, std::weak_ptr<const BudgetCallback> watcher) {
  std::lock_guard lock(budget.watcher_lock_);
  budget.watchers_.push_back(std::move(watcher));
}

void wait_for_memory(const MemoryOwner& owner, std::uint64_t amount, std::uint64_t threshold,
                     BudgetCallback callback) {
  BudgetGuard guard(*owner.budget());
  guard.state().waiters.push_back({std::move(callback), owner.id(), amount, threshold});
  // Rebalancing right away wakes a waiter that can already go on, or can never be satisfied,
  // during this call, after the lock is released.
  guard.rebalance();
}

std::shared_ptr<MemoryReservation> reserve_memory(const std::shared_ptr<MemoryBudget>& budget,
                                                  std::uint64_t bytes) {
  // An unowned reservation with no group bytes.
  return add_reservation(budget, {std::nullopt, bytes, 0}, nullptr);
}

std::shared_ptr<MemoryReservation> reserve_working_memory(const std::shared_ptr<MemoryOwner>& owner,
                                                          std::uint64_t bytes,
                                                          std::uint64_t group_bytes) {
  return add_reservation(owner->budget(), {owner->id(), bytes, group_bytes}, owner);
}

BudgetStatus budget_status(MemoryBudget& budget) {
  BudgetGuard guard(budget);
  const BudgetState& state = guard.state();
  // Read under the lock so the four fields come from one state.
  BudgetStatus status{state.limit, state.free_bytes(), state.sized, state.pressure_latched};
  guard.finish();
  return status;
}

}  // namespace quib
