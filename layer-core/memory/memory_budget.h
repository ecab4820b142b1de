#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/memory/budget_state.h"
#include "layer-core/memory/memory_probe.h"

namespace quib {

// The process-wide account of the memory the document core may hold. Parties register as
// owners and report what they use; after every change the budget replans every owner's
// grant and allowance under its lock and calls the callbacks concerned after releasing it.
class MemoryBudget {
 public:
  MemoryBudget() = default;
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

 private:
  friend class BudgetGuard;
  friend void add_budget_watcher(MemoryBudget& budget, std::weak_ptr<const BudgetCallback> watcher);
  friend void run_watchers(MemoryBudget& budget);

  std::mutex lock_;
  BudgetState state_;
  std::mutex watcher_lock_;
  std::vector<std::weak_ptr<const BudgetCallback>> watchers_;
};

// The budget lock, held until finish() or rebalance().
class BudgetGuard {
 public:
  explicit BudgetGuard(MemoryBudget& budget);
  BudgetGuard(const BudgetGuard&) = delete;
  BudgetGuard& operator=(const BudgetGuard&) = delete;

  MemoryBudget& budget() { return budget_; }
  BudgetState& state() { return budget_.state_; }
  void mark_rebalance() { rebalance_ = true; }
  // Rebalances when marked, otherwise only releases the lock.
  void finish();
  // Plans, wakes the waiters that may go on, releases the lock and then calls the change
  // listeners, the woken waiters and the watchers, in this order.
  void rebalance();

 private:
  MemoryBudget& budget_;
  std::unique_lock<std::mutex> lock_;
  bool rebalance_ = false;
};

// A registered party; dropping the last handle removes it from the budget.
class MemoryOwner {
 public:
  MemoryOwner(std::shared_ptr<MemoryBudget> budget, std::shared_ptr<OwnerSharedState> state,
              std::shared_ptr<OwnerReport> report, std::uint64_t id);
  ~MemoryOwner();
  MemoryOwner(const MemoryOwner&) = delete;
  MemoryOwner& operator=(const MemoryOwner&) = delete;

  std::uint64_t id() const { return id_; }
  const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }
  OwnerSharedState& state() const { return *state_; }
  // Where the party writes its figures without the budget lock.
  OwnerReport& report() const { return *report_; }
  std::uint64_t grant() const { return state_->grant.load(); }
  std::uint64_t group_grant() const { return state_->group_grant.load(); }
  std::uint64_t allowance() const { return state_->allowance.load(); }

 private:
  std::shared_ptr<MemoryBudget> budget_;
  std::shared_ptr<OwnerSharedState> state_;
  std::shared_ptr<OwnerReport> report_;
  std::uint64_t id_;
};

// Bytes set aside in the budget's table, unowned or held by one owner (a working
// reservation). Dropping the last handle gives the bytes back.
class MemoryReservation {
 public:
  MemoryReservation(std::shared_ptr<MemoryBudget> budget, std::uint64_t id, std::uint64_t bytes,
                    std::shared_ptr<MemoryOwner> owner);
  ~MemoryReservation();
  MemoryReservation(const MemoryReservation&) = delete;
  MemoryReservation& operator=(const MemoryReservation&) = delete;

  std::uint64_t id() const { return id_; }
  const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }
  std::uint64_t bytes() const { return bytes_.load(); }
  // Still counted in its budget's table (cleared when detached).
  bool attached() const { return attached_.load(); }

 private:
  friend Result<bool> detach_reservation(BudgetGuard& guard, MemoryReservation& reservation,
                                         const MemoryOwner& owner);

  std::shared_ptr<MemoryBudget> budget_;
  std::uint64_t id_;
  std::atomic<std::uint64_t> bytes_;
  std::atomic<bool> attached_{true};
  std::shared_ptr<MemoryOwner> owner_;
};

inline constexpr char kReservationOfAnotherBudget[] = "Memory reservation belongs to another budget";
inline constexpr char kReservationOfAnotherOwner[] = "Working reservation belongs to another owner";
inline constexpr char kOwnerOfAnotherBudget[] = "Memory owner belongs to another budget";

// Creates a budget sized from the probe (time stamp 0).
std::shared_ptr<MemoryBudget> create_memory_budget(const MemoryProbe& probe);

// Registers an owner (tier 0 to 3, optional group) with all figures 0; does not rebalance.
std::shared_ptr<MemoryOwner> register_memory_owner(const std::shared_ptr<MemoryBudget>& budget,
                                                   std::uint64_t owner_class, std::uint64_t tier,
                                                   std::optional<std::uint64_t> group);

// Writes an owner's seven figures; rebalances when a stored figure changed.
void update_owner_usage(const MemoryOwner& owner, const OwnerFigures& figures);

// The same write under a lock the caller holds: true when a stored figure changed, or
// kOwnerOfAnotherBudget when the owner is not one of the locked budget's.
Result<bool> write_owner_usage(BudgetGuard& guard, const MemoryOwner& owner, const OwnerFigures& figures);

// Raises the owner's requested bytes to `amount`, then takes over every published report.
void request_working_memory(const MemoryOwner& owner, std::uint64_t amount);

// Takes the reservation's bytes out of the locked budget's table (true), or finds it already
// gone (false); marks the guard for a rebalance.
Result<bool> detach_reservation(BudgetGuard& guard, MemoryReservation& reservation,
                                const MemoryOwner& owner);

// Calls every watcher that still exists.
void run_watchers(MemoryBudget& budget);

// Adds a group (replacing one of the same id); a transient group goes away with its last
// member. Rebalances.
void add_memory_group(MemoryBudget& budget, std::uint64_t group_id, const MemoryGroup& group,
                      bool transient);
// Installs the callback the planner calls when the owner's numbers change.
void set_owner_listener(const MemoryOwner& owner, SharedCallback listener);
// Adds a callback run after every rebalance for as long as the caller keeps it alive.
void add_budget_watcher(MemoryBudget& budget, std::weak_ptr<const BudgetCallback> watcher);
// Queues `callback` until the owner can take `amount` more bytes (or never can), or its
// allowance falls below `threshold`; rebalances, so it may run at once.
void wait_for_memory(const MemoryOwner& owner, std::uint64_t amount, std::uint64_t threshold,
                     BudgetCallback callback);
// Sets bytes aside without an owner; rebalances.
std::shared_ptr<MemoryReservation> reserve_memory(const std::shared_ptr<MemoryBudget>& budget,
                                                  std::uint64_t bytes);
// Sets bytes aside for an owner, `group_bytes` of them inside its group; rebalances.
std::shared_ptr<MemoryReservation> reserve_working_memory(const std::shared_ptr<MemoryOwner>& owner,
                                                          std::uint64_t bytes,
                                                          std::uint64_t group_bytes);

struct BudgetStatus {
  std::uint64_t limit = 0;
  std::uint64_t free_bytes = 0;
  bool sized = false;
  bool pressure_latched = false;
};

BudgetStatus budget_status(MemoryBudget& budget);

}  // namespace quib
