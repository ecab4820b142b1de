/*
 * Names a paint target for debugging by indexing a fixed name table with the kind's enumerator.
 */
#include "layer-core/drawing/paint_target.h"

namespace quib {

std::string paint_target_debug_text(const PaintTarget& target) {
  constexpr const char* kNames[] = {"Paint", "Coverage", "Selection"};
  return std::string(kNames[static_cast<std::size_t>(target.kind)]) + "(" + std::to_string(target.handle) + ")";
}

}  // namespace quib
