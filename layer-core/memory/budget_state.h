#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quib {

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
// The smallest ceiling and the smallest limit a budget ever has.
inline constexpr std::uint64_t kMinimumBudgetLimit = 384 * kMiB;

using BudgetCallback = std::function<void()>;
// A callback shared by its installer; "the same callback" means the same object.
using SharedCallback = std::shared_ptr<const BudgetCallback>;

// The seven figures an owner reports.
struct OwnerFigures {
  std::uint64_t usage = 0;
  std::uint64_t group_usage = 0;
  std::uint64_t held = 0;
  std::uint64_t group_held = 0;
  std::uint64_t wanted = 0;
  std::uint64_t group_wanted = 0;
  std::uint64_t group_desired = 0;

  bool operator==(const OwnerFigures&) const = default;
};

// The figures as the budget keeps them: usage and held folded into what the owner is charged.
struct ChargedFigures {
  std::uint64_t charged = 0;
  std::uint64_t group_charged = 0;
  std::uint64_t held = 0;
  std::uint64_t group_held = 0;
  std::uint64_t wanted = 0;
  std::uint64_t group_wanted = 0;
  std::uint64_t group_desired = 0;

  bool operator==(const ChargedFigures&) const = default;
};

ChargedFigures charged_figures(const OwnerFigures& figures);

// What the planner publishes for an owner; readable at any time without the budget lock.
struct OwnerSharedState {
  std::atomic<std::uint64_t> grant{0};
  std::atomic<std::uint64_t> group_grant{0};
  std::atomic<std::uint64_t> allowance{0};
  std::atomic<std::uint64_t> working_demand{0};
  std::atomic<std::uint64_t> requested{0};
  // Called when the owner's numbers change; guarded by the budget lock.
  SharedCallback listener;
};

// An owner's figures written without the budget lock: the sequence number is odd while a
// write is under way, and a reader takes the figures only when it saw the same even number
// before and after reading them.
class OwnerReport {
 public:
  struct Snapshot {
    std::uint64_t sequence;
    OwnerFigures figures;
  };

  // Writes the figures; false (and nothing written) while another write is under way or
  // when the sequence number is used up.
  bool publish(const OwnerFigures& figures);
  // The figures of a finished write, or none when a write is under way.
  std::optional<Snapshot> read() const;
  std::uint64_t sequence() const { return sequence_.load(std::memory_order_acquire); }

 private:
  std::atomic<std::uint64_t> sequence_{0};
  std::array<std::atomic<std::uint64_t>, 7> figures_{};
};

// A group of owners sharing a capacity.
struct MemoryGroup {
  // When present the capacity is 80 % of it.
  std::optional<std::uint64_t> capacity_source{};
  // Without capacity_source, when present the capacity is half of it; without both the
  // capacity is unlimited.
  std::optional<std::uint64_t> halved_source{};
  std::optional<std::uint64_t> target_total{};
  std::uint64_t reserve = 0;
  // The group's usage counts against the budget's free bytes and its allowance is bounded
  // by the budget.
  bool shares_budget = false;
};

struct OwnerEntry {
  std::optional<std::uint64_t> group;
  std::uint64_t tier = 0;
  std::uint64_t owner_class = 0;
  std::shared_ptr<OwnerSharedState> shared;
  std::shared_ptr<OwnerReport> report;
  ChargedFigures figures;
  std::uint64_t reserved = 0;
  std::uint64_t group_reserved = 0;
  std::uint64_t report_sequence = 0;
};

// A reservation in the budget's table: unowned (its bytes are in unowned_reserved) or held
// by an owner (its bytes are in the owner's reserved and group_reserved).
struct ReservationEntry {
  std::optional<std::uint64_t> owner;
  std::uint64_t bytes = 0;
  std::uint64_t group_bytes = 0;
};

// A request waiting until its owner may take `amount` more bytes.
struct MemoryWaiter {
  BudgetCallback callback;
  std::uint64_t owner = 0;
  std::uint64_t amount = 0;
  std::uint64_t threshold = 0;
};

// Everything the budget lock guards.
struct BudgetState {
  std::vector<MemoryWaiter> waiters;
  std::uint64_t limit = 0;
  std::uint64_t limit_stamp = 0;
  // The last available-memory figures, newest first.
  std::array<std::uint64_t, 3> available_samples{};
  std::size_t sample_count = 0;
  std::uint64_t next_owner_id = 0;
  std::map<std::uint64_t, MemoryGroup> groups;
  std::set<std::uint64_t> transient_groups;
  std::map<std::uint64_t, OwnerEntry> owners;
  std::map<std::uint64_t, ReservationEntry> reservations;
  std::uint64_t next_reservation_id = 0;
  std::uint64_t unowned_reserved = 0;
  bool sized = false;
  bool pressure_latched = false;

  // The owner's group, when it names one that exists.
  const MemoryGroup* group_of(const OwnerEntry& owner) const;
  // A member of an existing group that shares the budget.
  bool flagged(const OwnerEntry& owner) const;
  // Sum of charged, plus group_charged for flagged members.
  std::uint64_t charged_total() const;
  // The limit less everything held and reserved.
  std::uint64_t free_bytes() const;
  OwnerEntry& owner(std::uint64_t id);
  const OwnerEntry& owner(std::uint64_t id) const;
};

std::uint64_t group_capacity(const MemoryGroup& group);
// The bytes the group keeps back, given the sum of its members' group_charged.
std::uint64_t group_reserve(const MemoryGroup& group, std::uint64_t members_group_charged);
// The sum of group_charged over the group's members.
std::uint64_t group_members_charged(const BudgetState& state, std::uint64_t group_id);

}  // namespace quib
