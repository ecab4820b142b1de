#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "layer-core/base/invariant.h"

namespace quib {

// A process-wide catalogue built once, on first use, and read without a lock afterwards.
// The first thread that asks builds it and later askers wait for it. A build that asks
// for its own slot again would wait for itself: that stops the process instead. The
// built value lives as long as the slot, which for the process-wide catalogues is until
// the process ends.
template <typename T>
class CatalogSlot {
 public:
  explicit constexpr CatalogSlot(std::string_view name) : name_(name) {}
  CatalogSlot(const CatalogSlot&) = delete;
  CatalogSlot& operator=(const CatalogSlot&) = delete;
  ~CatalogSlot() { delete value_.load(std::memory_order_acquire); }

  // The built value; `build` (returning a T) runs on the first call only.
  template <typename Build>
  const T& get(Build&& build) {
    if (const T* built = value_.load(std::memory_order_acquire)) return *built;
    std::uint32_t expected = kEmpty;
    if (state_.compare_exchange_strong(expected, kBuilding, std::memory_order_acq_rel)) {
      builder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
      const T* built = new T(build());
      value_.store(built, std::memory_order_release);
      state_.store(kBuilt, std::memory_order_release);
      state_.notify_all();
      return *built;
    }
    while (state_.load(std::memory_order_acquire) == kBuilding) {
      if (builder_.load(std::memory_order_relaxed) == std::this_thread::get_id())
        invariant_failed(std::string(name_) + " was asked for while it is being built");
      state_.wait(kBuilding, std::memory_order_acquire);
    }
    return *value_.load(std::memory_order_acquire);
  }

 private:
  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kBuilding = 1;
  static constexpr std::uint32_t kBuilt = 2;

  std::string_view name_;
  std::atomic<std::uint32_t> state_{kEmpty};
  std::atomic<std::thread::id> builder_{};
  std::atomic<const T*> value_{nullptr};
};

}  // namespace quib
