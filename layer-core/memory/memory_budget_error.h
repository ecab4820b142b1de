#pragma once

#include <cstdint>
#include <string>

namespace quib {

// A refusal of the memory budget: one of three kinds carrying the budget's own message,
// the drawing's memory would exceed the budget's limit, or the memory it needs is not free yet.
struct MemoryBudgetError {
  enum class Kind : std::uint8_t { InvalidOwner, InvalidReservation, Internal, LimitExceeded, NotFreeYet };

  Kind kind = Kind::LimitExceeded;
  // The budget's message, for the first three kinds.
  std::string message;
};

inline constexpr char kMemoryNotFreeYet[] = "Memory for the drawing is not free yet";

// The message for the first three kinds; "The drawing exceeds the memory limit" for a limit
// refusal; "Memory for the drawing is not free yet" for memory not free yet.
std::string memory_error_text(const MemoryBudgetError& error);

}  // namespace quib
