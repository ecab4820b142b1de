#pragma once

#include <atomic>
#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

// Clear means go on; set asks every step that polls it to stop. It may be set from another
// thread (the tile read workers); a poll only needs to see the change eventually, so every
// access is relaxed.
class CancelFlag {
 public:
  bool is_set() const { return value_.load(std::memory_order_relaxed); }
  void set(bool value = true) { value_.store(value, std::memory_order_relaxed); }

 private:
  std::atomic<bool> value_{false};
};

inline constexpr char kImageOperationCancelled[] = "Image operation cancelled";

// The importers' and the driver's cancellation test.
inline Status check_cancelled(const CancelFlag& flag) {
  if (flag.is_set()) return fail(kImageOperationCancelled);
  return {};
}

}  // namespace quib
