/*
 * Keeps the single process-wide memory budget, created lazily on first access from one system
 * probe.
 */
#include "layer-core/memory/process_budget.h"

#include <mutex>

#include "layer-core/base/invariant.h"

namespace quib {

void init_memory_budget(std::shared_ptr<MemoryBudget>& slot) {
  // A second creation into an already filled slot is refused.
  require_invariant(slot == nullptr, "the process memory budget is already made");
  slot = create_memory_budget(probe_system_memory());
}

const std::shared_ptr<MemoryBudget>& process_memory_budget() {
  static std::once_flag once;
  static std::shared_ptr<MemoryBudget> budget;
  // call_once ensures concurrent first callers create it once.
  std::call_once(once, [] { init_memory_budget(budget); });
  return budget;
}

}  // namespace quib
