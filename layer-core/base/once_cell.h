#pragma once

#include <atomic>
#include <utility>

namespace quib {

// A value that is set at most once and then read without a lock from any thread. Setting
// it through a const reference is allowed: the cell belongs to immutable shared objects
// whose caches fill in later. The first value stored stays; later ones are dropped.
template <typename T>
class OnceCell {
 public:
  OnceCell() = default;
  OnceCell(const OnceCell&) = delete;
  OnceCell& operator=(const OnceCell&) = delete;
  ~OnceCell() { delete value_.load(std::memory_order_acquire); }

  // The stored value, or null while the cell is empty.
  const T* get() const { return value_.load(std::memory_order_acquire); }

  // Stores the value when the cell is empty; returns the value in force.
  const T& set(T value) const {
    const T* in_force = nullptr;
    store(std::move(value), in_force);
    return *in_force;
  }

  // Stores the value when the cell is empty; false when another value was there first.
  bool try_set(T value) const {
    const T* in_force = nullptr;
    return store(std::move(value), in_force);
  }

 private:
  bool store(T value, const T*& in_force) const {
    const T* fresh = new T(std::move(value));
    const T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel,
                                       std::memory_order_acquire)) {
      in_force = fresh;
      return true;
    }
    delete fresh;
    in_force = expected;
    return false;
  }

  mutable std::atomic<const T*> value_{nullptr};
};

}  // namespace quib
