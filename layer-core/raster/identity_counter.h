#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace quib {

// Hands out the counter's current value and advances it by one (compare-and-swap, so
// concurrent callers get distinct values). The all-ones value is never handed out:
// reaching it stops the process with the given text.
std::uint64_t take_counter_identity(std::atomic<std::uint64_t>& counter,
                                    std::string_view exhausted_text);

}  // namespace quib
