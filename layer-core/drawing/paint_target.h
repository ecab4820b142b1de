#pragma once

#include <cstdint>
#include <string>

#include "layer-core/authored/handle_table.h"

namespace quib {

// The plane a paint operation works on: a paint source, a coverage source or a selection,
// by handle.
struct PaintTarget {
  enum class Kind : std::uint8_t { Paint, Coverage, Selection };

  Kind kind = Kind::Paint;
  AuthoredHandle handle = 0;

  bool operator==(const PaintTarget&) const = default;
};

// The kind's name and the handle in parentheses, for example "Paint(3)".
std::string paint_target_debug_text(const PaintTarget& target);

}  // namespace quib
