#pragma once

#include <cstdint>

#include "layer-core/base/result.h"

namespace quib {

// One byte, 0 means go on; any other value asks every step that polls it to stop.
class CancelFlag {
 public:
  bool is_set() const { return value_ != 0; }
  void set(std::uint8_t value) { value_ = value; }

 private:
  volatile std::uint8_t value_ = 0;
};

inline constexpr char kImageOperationCancelled[] = "Image operation cancelled";

// The importers' and the driver's cancellation test.
inline Status check_cancelled(const CancelFlag& flag) {
  if (flag.is_set()) return fail(kImageOperationCancelled);
  return {};
}

}  // namespace quib
