#pragma once

namespace quib::hevc {

// Asked by the decoder at its poll points; true means decoding must stop.
struct CancelPredicate {
  const void* context = nullptr;
  bool (*is_cancelled)(const void* context) = nullptr;

  bool operator()() const { return is_cancelled != nullptr && is_cancelled(context); }
};

}  // namespace quib::hevc
