/*
 * Checks memory_error_text for each MemoryBudgetError kind. The first three kinds return the
 * message they were built with. LimitExceeded and NotFreeYet return fixed texts and ignore their
 * own message, even an empty one.
 */
#include "layer-core/memory/memory_budget_error.h"

#include <gtest/gtest.h>

namespace quib::memory_budget_error_test {
namespace {

TEST(MemoryBudgetError, TextOfEachKind) {
  using Kind = MemoryBudgetError::Kind;
  struct Case {
    MemoryBudgetError error;
    const char* expected;
  };
  for (const Case& c : {
           Case{{Kind::InvalidOwner, "Memory owner belongs to another budget"}, "Memory owner belongs to another budget"},
           Case{{Kind::InvalidReservation, "Working reservation belongs to another owner"},
                "Working reservation belongs to another owner"},
           Case{{Kind::Internal, "Memory reservation identity exhausted"}, "Memory reservation identity exhausted"},
           Case{{Kind::LimitExceeded, "ignored"}, "The drawing exceeds the memory limit"},
           Case{{Kind::NotFreeYet, ""}, "Memory for the drawing is not free yet"},
       }) {
    // Compares as strings, so only the text matters, not the pointer.
    EXPECT_EQ(memory_error_text(c.error), c.expected);
  }
}

}  // namespace
}  // namespace quib::memory_budget_error_test
