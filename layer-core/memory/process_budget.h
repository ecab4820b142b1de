#pragma once

#include <memory>

#include "layer-core/memory/memory_budget.h"

namespace quib {

// The initialiser of the process budget cell: probes the machine and fills the (still
// empty) slot with a budget sized from that sample.
void init_memory_budget(std::shared_ptr<MemoryBudget>& slot);

// The process's one budget, created on the first call; every later call finds the same one.
const std::shared_ptr<MemoryBudget>& process_memory_budget();

}  // namespace quib
