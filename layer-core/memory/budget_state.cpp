/*
 * Computes the budget's derived figures and implements the owner report channel. charged_figures
 * folds an owner's usage and held bytes into a charge; BudgetState sums charges, held and reserved
 * bytes over owners, adding group figures only for members of an existing group that shares the
 * budget; the group helpers turn a group's sources and target into a capacity and a reserve.
 * OwnerReport lets an owner publish figures without the budget lock, readers checking the sequence
 * number before and after copying.
 */
#include "layer-core/memory/budget_state.h"

#include <algorithm>
#include <limits>

#include "layer-core/base/checked_math.h"
#include "layer-core/base/invariant.h"

namespace quib {

ChargedFigures charged_figures(const OwnerFigures& figures) {
  // The charge is the larger of usage and held, so held but unused bytes still count: usage 10,
  // held 40 charges 40.
  return {std::max(figures.usage, figures.held),
          std::max(figures.group_usage, figures.group_held),
          figures.held,
          figures.group_held,
          figures.wanted,
          figures.group_wanted,
          figures.group_desired};
}

// A sequence lock without fences: each figure is stored with release and loaded with
// acquire, so a reader that sees any figure of a later write also sees that write's odd
// sequence number when it checks the sequence again, and drops what it read.
bool OwnerReport::publish(const OwnerFigures& figures) {
  std::uint64_t sequence = sequence_.load(std::memory_order_acquire);
  // Odd means a write is under way; the two top values are refused so that sequence + 2 cannot
  // wrap round to a number a reader saw before.
  if (sequence % 2 != 0 || sequence >= std::numeric_limits<std::uint64_t>::max() - 1) return false;
  // Only one writer wins the exchange; a loser returns false instead of waiting.
  if (!sequence_.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acq_rel))
    return false;
  const std::array<std::uint64_t, 7> values = {figures.usage,      figures.group_usage,
                                               figures.held,       figures.group_held,
                                               figures.wanted,     figures.group_wanted,
                                               figures.group_desired};
  for (std::size_t i = 0; i < values.size(); ++i)
    figures_[i].store(values[i], std::memory_order_release);
  // Adding 2 gives an even number unlike the one before, so a reader spanning the write sees a
  // change.
  sequence_.store(sequence + 2, std::memory_order_release);
  return true;
}

std::optional<OwnerReport::Snapshot> OwnerReport::read() const {
  std::uint64_t before = sequence_.load(std::memory_order_acquire);
  if (before % 2 != 0) return std::nullopt;
  std::array<std::uint64_t, 7> values;
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = figures_[i].load(std::memory_order_acquire);
  // Any change, a write started or finished, discards the copy.
  if (sequence_.load(std::memory_order_relaxed) != before) return std::nullopt;
  return Snapshot{before, {values[0], values[1], values[2], values[3], values[4], values[5], values[6]}};
}

const MemoryGroup* BudgetState::group_of(const OwnerEntry& owner) const {
  if (!owner.group) return nullptr;
  auto found = groups.find(*owner.group);
  return found == groups.end() ? nullptr : &found->second;
}

bool BudgetState::flagged(const OwnerEntry& owner) const {
  const MemoryGroup* group = group_of(owner);
  return group && group->shares_budget;
}

std::uint64_t BudgetState::charged_total() const {
  std::uint64_t total = 0;
  for (const auto& [id, owner] : owners) {
    total = saturating_add(total, owner.figures.charged);
    // Group charges count only for members of a registered group that shares the budget.
    if (flagged(owner)) total = saturating_add(total, owner.figures.group_charged);
  }
  return total;
}

std::uint64_t BudgetState::free_bytes() const {
  std::uint64_t held = 0;
  std::uint64_t reserved = unowned_reserved;
  for (const auto& [id, owner] : owners) {
    held = saturating_add(held, owner.figures.held);
    reserved = saturating_add(reserved, owner.reserved);
    if (flagged(owner)) {
      held = saturating_add(held, owner.figures.group_held);
      reserved = saturating_add(reserved, owner.group_reserved);
    }
  }
  // Each subtraction stops at zero, so an overcommitted budget reports 0 free instead of wrapping.
  return saturating_sub(saturating_sub(limit, held), reserved);
}

OwnerEntry& BudgetState::owner(std::uint64_t id) {
  auto found = owners.find(id);
  require_invariant(found != owners.end(), "memory owner is not registered with its budget");
  return found->second;
}

const OwnerEntry& BudgetState::owner(std::uint64_t id) const {
  // Reuses the non-const lookup and its invariant check without modifying anything.
  return const_cast<BudgetState*>(this)->owner(id);
}

std::uint64_t group_capacity(const MemoryGroup& group) {
  if (group.capacity_source)
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(*group.capacity_source) * 80 / 100);
  if (group.halved_source) return *group.halved_source / 2;
  return std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t group_reserve(const MemoryGroup& group, std::uint64_t members_group_charged) {
  if (!group.target_total) return group.reserve;
  // The larger of the fixed reserve and what the target still lacks: target 100, members charged
  // 70, reserve 20 gives 30.
  return std::max(group.reserve, saturating_sub(*group.target_total, members_group_charged));
}

std::uint64_t group_members_charged(const BudgetState& state, std::uint64_t group_id) {
  std::uint64_t total = 0;
  for (const auto& [id, owner] : state.owners)
    if (owner.group == group_id) total = saturating_add(total, owner.figures.group_charged);
  return total;
}

}  // namespace quib
