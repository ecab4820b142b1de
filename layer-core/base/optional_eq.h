#pragma once

#include <memory>
#include <optional>

namespace quib {

// Both absent, or both present and equal under `eq`.
template <typename T, typename Eq>
bool optional_eq(const std::optional<T>& a, const std::optional<T>& b, Eq eq) {
  if (!a || !b) return !a && !b;
  return eq(*a, *b);
}

// Both null, or both set and what they point to equal under `eq` (asked even when both
// point to one object).
template <typename T, typename Eq>
bool pointee_eq(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b, Eq eq) {
  if (!a || !b) return !a && !b;
  return eq(*a, *b);
}

}  // namespace quib
