/*
 * Holds list equality for nested selectors, the stored code of an operation kind and the test for
 * pending edits.
 */
#include "layer-core/artwork/paint_operation.h"

namespace quib {

bool NestedSelector::List::operator==(const List& other) const {
  if (!values || !other.values) return !values && !other.values;
  return values == other.values || *values == *other.values;
}

std::uint32_t operation_kind_code(const OperationKind& kind) {
  if (const auto* transform = std::get_if<OperationKind::Transform>(&kind.variant))
    return transform->projective != 0 ? 1 : 0;
  // For example, a GradientFill (variant 7) gives code 9, and a projective transform gives 1.
  return static_cast<std::uint32_t>(kind.variant.index()) + 2;
}

bool has_pending_edits(const PendingEdits& edits) { return edits && !edits->empty(); }

}  // namespace quib
