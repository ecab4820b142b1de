/*
 * Keeps a running amount of import work that grows without wrapping and refuses any take larger
 * than what remains.
 */
#include "layer-photo/photo/heif/container/import_allowance.h"

#include "layer-core/base/checked_math.h"

namespace quib {

void ImportAllowance::grant(std::uint64_t amount) { left_ = saturating_add(left_, amount); }

Status ImportAllowance::take(std::uint64_t amount) {
  if (amount > left_) return fail(refusal_);
  left_ -= amount;
  return {};
}

}  // namespace quib
