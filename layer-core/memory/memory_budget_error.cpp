/*
 * Turns a budget refusal into text: limit and not-free refusals get fixed messages, and every
 * other kind returns the message it carries.
 */
#include "layer-core/memory/memory_budget_error.h"

#include "layer-core/raster_storage/backing_failure_record.h"

namespace quib {

std::string memory_error_text(const MemoryBudgetError& error) {
  switch (error.kind) {
    case MemoryBudgetError::Kind::LimitExceeded: return kDrawingExceedsMemoryLimit;
    case MemoryBudgetError::Kind::NotFreeYet: return kMemoryNotFreeYet;
    default: return error.message;
  }
}

}  // namespace quib
