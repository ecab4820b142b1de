#pragma once

#include <source_location>
#include <string_view>

namespace quib {

// A broken internal invariant: prints the message and stops the process.
[[noreturn]] void invariant_failed(std::string_view message,
                                   std::source_location where = std::source_location::current());

inline void require_invariant(bool holds, std::string_view message,
                              std::source_location where = std::source_location::current()) {
  if (!holds) [[unlikely]]
    invariant_failed(message, where);
}

}  // namespace quib
