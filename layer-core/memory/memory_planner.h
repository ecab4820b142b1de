#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/memory/budget_state.h"

namespace quib {

struct FairShareFill {
  // What each entry received, in the order of the wants.
  std::vector<std::uint64_t> received;
  std::uint64_t left = 0;
};

// Hands the pool out in equal shares (at least 1 byte) walk after walk, earlier entries first,
// until every want is met or the pool is empty.
FairShareFill fair_share_fill(std::uint64_t pool, std::span<const std::uint64_t> wants);

// Plans every owner's grant, group grant and allowance from the locked state, publishes them
// into the owners' shared state and returns the change listeners to call, in order.
std::vector<SharedCallback> plan_budget(BudgetState& state);

// How far a group member may grow inside its group (0 for an owner without a group).
std::uint64_t owner_allowance(const BudgetState& state, std::uint64_t owner_id);

}  // namespace quib
