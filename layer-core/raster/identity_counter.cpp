/*
 * Hands out distinct identities from a shared atomic counter, advancing it by compare-and-swap.
 */
#include "layer-core/raster/identity_counter.h"

#include <limits>

#include "layer-core/base/invariant.h"

namespace quib {

std::uint64_t take_counter_identity(std::atomic<std::uint64_t>& counter,
                                    std::string_view exhausted_text) {
  std::uint64_t current = counter.load(std::memory_order_relaxed);
  do {
    // Checked on every retry, because a failed exchange reloads current and another caller may
    // have reached the all-ones value.
    require_invariant(current != std::numeric_limits<std::uint64_t>::max(), exhausted_text);
  } while (!counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
  return current;
}

}  // namespace quib
