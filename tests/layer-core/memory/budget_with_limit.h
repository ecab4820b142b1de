#pragma once

#include <cstdint>
#include <memory>

#include "layer-core/memory/memory_budget.h"

namespace quib::testing {

// A budget whose limit is exactly `limit` (at least 384 MiB), sized through the overrides.
inline std::shared_ptr<MemoryBudget> budget_with_limit(std::uint64_t limit) {
  MemoryProbe probe;
  probe.ceiling_override = limit;
  return create_memory_budget(probe);
}

}  // namespace quib::testing
