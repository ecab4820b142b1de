#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/result.h"

namespace quib {

// Where a ZIP member's uncompressed bytes come from.
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  // Fills all of `dest`, or fails with the I/O error's text.
  virtual Status read_exact(std::span<std::uint8_t> dest) = 0;
};

}  // namespace quib
