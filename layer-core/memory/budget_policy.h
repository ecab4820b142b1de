#pragma once

#include <cstdint>

#include "layer-core/memory/memory_budget.h"
#include "layer-core/memory/memory_probe.h"

namespace quib {

// Recomputes the budget's limit from a probe taken at `stamp` (a unit of the caller's
// choosing; creation passes 0) and rebalances. The first run with any figure sizes the
// budget; later runs cut the limit under pressure and let it grow back slowly.
void budget_policy(MemoryBudget& budget, const MemoryProbe& probe, std::uint64_t stamp);

}  // namespace quib
