#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "layer-core/base/shared_bytes.h"

namespace quib {

// Stored bytes handed out without copying: the bytes of `buffer` from `start` to `end`.
// The holder, when present, keeps the buffer's source alive (and a read result pinned)
// while the range is used.
struct OwnedByteRange {
  SharedBytes buffer;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::shared_ptr<const void> holder;

  // start ≤ end ≤ the buffer's length; the user checks this before slicing.
  bool in_bounds() const { return buffer && start <= end && end <= buffer->size(); }
  // The bytes; only for a range that is in bounds.
  std::span<const std::uint8_t> bytes() const {
    return std::span<const std::uint8_t>(*buffer).subspan(start, end - start);
  }
};

}  // namespace quib
