#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "layer-core/effect_json/permanent_arena.h"

namespace quib {

// An immutable array of exact length in one allocation that also holds its atomic
// reference count. Copies share the elements; the empty array allocates nothing. An array
// made while a permanent arena's scope is open on the thread lives in that arena.
template <typename T>
class SharedArray {
 public:
  SharedArray() = default;
  // Moves the elements of a growable list into a new array.
  explicit SharedArray(std::vector<T>&& items) {
    if (items.empty()) return;
    block_ = allocate(items.size());
    std::uninitialized_move(items.begin(), items.end(), data());
    items.clear();
  }
  // Copies the elements of a span into a new array.
  static SharedArray copy_of(std::span<const T> items) {
    SharedArray array;
    if (items.empty()) return array;
    array.block_ = allocate(items.size());
    std::uninitialized_copy(items.begin(), items.end(), array.data());
    return array;
  }

  SharedArray(const SharedArray& other) noexcept : block_(other.block_) { retain(); }
  SharedArray(SharedArray&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedArray& operator=(SharedArray other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~SharedArray() { release(); }

  std::size_t size() const { return block_ ? block_->size() : 0; }
  bool empty() const { return block_ == nullptr; }
  const T* begin() const { return block_ ? data() : nullptr; }
  const T* end() const { return begin() + size(); }
  const T& operator[](std::size_t index) const { return data()[index]; }
  std::span<const T> items() const { return {begin(), size()}; }
  // Whether both hold the very same elements (or are both empty).
  bool same_storage(const SharedArray& other) const { return block_ == other.block_; }

 private:
  struct Header {
    std::atomic<std::size_t> references;
    // The element count times two, plus one when the memory belongs to a permanent arena.
    std::size_t size_and_place;

    std::size_t size() const { return size_and_place >> 1; }
    bool in_arena() const { return (size_and_place & 1) != 0; }
  };
  // Plain allocations are aligned enough for the header and every element type here.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static constexpr std::size_t kBlockAlignment = std::max(alignof(Header), alignof(T));
  static constexpr std::size_t kDataOffset =
      (sizeof(Header) + alignof(T) - 1) / alignof(T) * alignof(T);

  static Header* allocate(std::size_t count) {
    const std::size_t bytes = kDataOffset + count * sizeof(T);
    if (PermanentArena* arena = current_permanent_arena())
      return ::new (arena->allocate(bytes, kBlockAlignment)) Header{{1}, count << 1 | 1};
    return ::new (::operator new(bytes)) Header{{1}, count << 1};
  }
  T* data() const {
    return std::launder(reinterpret_cast<T*>(reinterpret_cast<std::byte*>(block_) + kDataOffset));
  }
  void retain() const {
    if (block_) block_->references.fetch_add(1, std::memory_order_relaxed);
  }
  void release() {
    if (!block_ || block_->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::destroy_n(data(), block_->size());
    const bool in_arena = block_->in_arena();
    block_->~Header();
    if (!in_arena) ::operator delete(block_);
    block_ = nullptr;
  }

  Header* block_ = nullptr;
};

}  // namespace quib
