/*
 * Fills the buffer from `getrandom`, looping over partial results.
 */
#include "layer-core/platform/random_bytes.h"

#include <sys/random.h>

#include <cerrno>

#include "layer-core/base/invariant.h"

namespace quib {

void fill_random_bytes(std::span<std::uint8_t> bytes) {
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t count = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    // An interrupted call is retried; any other failure, or a count of 0, stops the process.
    if (count < 0 && errno == EINTR) continue;
    require_invariant(count > 0, "the system random source failed");
    filled += static_cast<std::size_t>(count);
  }
}

}  // namespace quib
