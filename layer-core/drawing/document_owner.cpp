/*
 * Hands out document owner numbers from one process-wide atomic counter, with a peek and a test
 * setter.
 */
#include "layer-core/drawing/document_owner.h"

#include <atomic>
#include <limits>

namespace quib {
namespace {

std::atomic<std::uint64_t> owner_counter{1};

}  // namespace

std::expected<std::uint64_t, DrawingError> take_document_owner() {
  std::uint64_t current = owner_counter.load();
  // A failed exchange reloads current, so the limit check reruns on the value another thread
  // stored.
  do {
    if (current == std::numeric_limits<std::uint64_t>::max())
      return std::unexpected(DrawingError{DrawingError::InvalidLayerOperation{kDocumentOwnerExhausted}});
  } while (!owner_counter.compare_exchange_weak(current, current + 1));
  return current;
}

std::uint64_t peek_document_owner_counter() { return owner_counter.load(); }

void set_document_owner_counter_for_test(std::uint64_t value) { owner_counter.store(value); }

}  // namespace quib
