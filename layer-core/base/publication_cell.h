#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kRevisionAlreadyPublished[] = "Raster revision was already published";
inline constexpr char kRasterCaptureCancelled[] = "Raster capture cancelled";
inline constexpr char kRasterCaptureIncomplete[] = "Raster capture did not complete";

// Something produced once and then read by many: unpublished until it is published as a
// shared value or a failure text, which then stays. Waiters are woken at publication.
template <typename T>
class PublicationCell {
 public:
  using Value = std::shared_ptr<const T>;

  // Publishes the value or failure; refused when something was published before.
  Status publish(Result<Value> outcome) {
    {
      std::lock_guard guard(lock_);
      if (state_) return fail(kRevisionAlreadyPublished);
      state_ = std::move(outcome);
    }
    published_.notify_all();
    return {};
  }

  // None while unpublished, else a new shared reference or a copy of the failure.
  std::optional<Result<Value>> current() const {
    std::lock_guard guard(lock_);
    return state_;
  }

  // Waits at most `limit` for the publication; with a cancel flag, looks at it at least
  // every 10 milliseconds while nothing is published. What is published answers at once,
  // whatever the flag says.
  Result<Value> wait(const CancelFlag* cancel, std::chrono::steady_clock::duration limit) const {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock guard(lock_);
    while (true) {
      if (state_) return *state_;
      if (cancel && cancel->is_set()) return fail(kRasterCaptureCancelled);
      auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return fail(kRasterCaptureIncomplete);
      std::chrono::steady_clock::duration left = deadline - now;
      if (cancel) left = std::min<std::chrono::steady_clock::duration>(left, kCancelPoll);
      published_.wait_for(guard, left);
    }
  }

 private:
  static constexpr std::chrono::milliseconds kCancelPoll{10};

  mutable std::mutex lock_;
  mutable std::condition_variable published_;
  std::optional<Result<Value>> state_;
};

inline constexpr std::chrono::seconds kRasterCaptureWait{30};

// Waits up to 30 seconds for the cell's publication.
template <typename T>
Result<std::shared_ptr<const T>> wait_raster_capture(const PublicationCell<T>& cell,
                                                     const CancelFlag* cancel) {
  return cell.wait(cancel, kRasterCaptureWait);
}

}  // namespace quib
