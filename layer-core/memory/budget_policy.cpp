/*
 * Recomputes a budget's limit from a memory probe. Each run pushes the newest available-memory
 * figure into a three-slot history, derives a free floor, a ceiling and a target from the probe
 * and the owners' charged total, then picks a limit: the target when first sized, a cut under
 * pressure or starvation, a stepwise growth otherwise. The result is clamped to the ceiling, and
 * the budget is rebalanced afterwards.
 */
#include "layer-core/memory/budget_policy.h"

#include <algorithm>
#include <limits>
#include <span>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// Time units a limit must stand before it may grow again.
constexpr std::uint64_t kGrowthDelay = 5000;

std::uint64_t fraction(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator) {
  // The 128-bit product keeps value times numerator from overflowing before the division.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(value) * numerator / denominator);
}

// The memory left to the rest of the system.
std::uint64_t free_floor(const MemoryProbe& probe) {
  if (probe.free_floor_override) return *probe.free_floor_override;
  std::uint64_t total = probe.total_physical.value_or(0);
  // With 16 GiB total the conservative floor is max(2.4 GiB, 768 MiB) = 2.4 GiB, otherwise max(1.6
  // GiB, 1 GiB); without a total figure it is 768 MiB or 1 GiB.
  if (probe.conservative) return std::max(fraction(total, 15, 100), 768 * kMiB);
  return std::max(total / 10, kGiB);
}

std::uint64_t ceiling_candidate(const MemoryProbe& probe) {
  if (probe.ceiling_override) return *probe.ceiling_override;
  if (probe.total_physical) return fraction(*probe.total_physical, probe.conservative ? 45 : 60, 100);
  return probe.ceiling_fallback.value_or(kMinimumBudgetLimit);
}

void push_sample(BudgetState& state, std::uint64_t available) {
  // Shifts samples one slot back, dropping the oldest, so slot 0 takes the newest.
  std::copy_backward(state.available_samples.begin(), state.available_samples.end() - 1,
                     state.available_samples.end());
  state.available_samples[0] = available;
  state.sample_count = std::min(state.sample_count + 1, state.available_samples.size());
}

// The figures one policy run sizes the limit from.
struct PolicyFigures {
  std::uint64_t free_floor;
  std::uint64_t ceiling;
  std::uint64_t target;
  std::uint64_t smallest_sample;
  bool starved;
};

PolicyFigures policy_figures(const BudgetState& state, const MemoryProbe& probe) {
  std::uint64_t floor = free_floor(probe);
  std::uint64_t candidate = ceiling_candidate(probe);
  std::uint64_t charged = state.charged_total();
  auto samples = std::span(state.available_samples).first(state.sample_count);
  std::uint64_t largest = samples.empty() ? 0 : *std::max_element(samples.begin(), samples.end());
  std::uint64_t smallest = samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end());
  std::uint64_t provisional =
      samples.empty() ? candidate
                      : saturating_sub(saturating_sub(saturating_add(largest, charged), floor), floor / 4);
  std::uint64_t commit_bound = std::numeric_limits<std::uint64_t>::max();
  if (probe.commit_limit)
    commit_bound = probe.commit_used
                       ? saturating_add(charged, saturating_sub(*probe.commit_limit, *probe.commit_used))
                       : *probe.commit_limit;
  // Ceiling and target never fall below kMinimumBudgetLimit.
  std::uint64_t ceiling = std::max(std::min(candidate, commit_bound), kMinimumBudgetLimit);
  std::uint64_t target = std::max(std::min(provisional, ceiling), kMinimumBudgetLimit);
  // Starved needs a full history of three samples, all below the floor.
  bool starved = samples.size() == state.available_samples.size() && largest < floor;
  return {floor, ceiling, target, smallest, starved};
}

void set_limit(BudgetState& state, std::uint64_t limit, std::uint64_t stamp) {
  state.limit = limit;
  state.limit_stamp = stamp;
}

void apply_policy(BudgetState& state, const MemoryProbe& probe, std::uint64_t stamp) {
  if (probe.available_physical) push_sample(state, *probe.available_physical);
  PolicyFigures figures = policy_figures(state, probe);
  if (!state.sized) {
    set_limit(state, figures.target, stamp);
  } else if (figures.starved || probe.pressure) {
    if (!state.pressure_latched) {
      // The first pressured run cuts to the lesser of three quarters of the limit and the target
      // (4 GiB limit, 6 GiB target gives 3 GiB); the latch keeps later runs from cutting another
      // quarter, only following the target down.
      set_limit(state, std::max(std::min(fraction(state.limit, 3, 4), figures.target), kMinimumBudgetLimit),
                stamp);
      state.pressure_latched = true;
    } else if (figures.target < state.limit) {
      set_limit(state, figures.target, stamp);
    }
  } else {
    state.pressure_latched = false;
    // Without pressure, a target under 90 % of the limit lowers the limit at once.
    if (figures.target < fraction(state.limit, 9, 10)) {
      set_limit(state, figures.target, stamp);
    } else if (saturating_sub(stamp, state.limit_stamp) >= kGrowthDelay && state.sample_count > 0 &&
               state.limit < figures.target &&
               figures.smallest_sample >= saturating_add(figures.free_floor, figures.free_floor / 4)) {
      // Growth needs 5000 units since the last change and the smallest sample at 1.25 floors; it
      // steps a tenth, at least 1, capped at the target: 4 GiB becomes 4.4 GiB.
      std::uint64_t grown = saturating_add(state.limit, std::max<std::uint64_t>(state.limit / 10, 1));
      set_limit(state, std::min(grown, figures.target), stamp);
    }
  }
  // This clamp leaves limit_stamp unchanged.
  state.limit = std::min(state.limit, figures.ceiling);
  // A probe with no figure leaves sized false, so a later probe still takes the first-sizing
  // branch.
  if (probe.available_physical || probe.total_physical || probe.ceiling_fallback || probe.ceiling_override)
    state.sized = true;
}

}  // namespace

void budget_policy(MemoryBudget& budget, const MemoryProbe& probe, std::uint64_t stamp) {
  BudgetGuard guard(budget);
  // State change and rebalance go through one guard, so rebalance sees the new limit.
  apply_policy(guard.state(), probe, stamp);
  guard.rebalance();
}

}  // namespace quib
