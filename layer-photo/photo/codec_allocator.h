#pragma once

#include <cstddef>
#include <cstdint>

namespace quib {

// The memory a codec library takes through its allocation callbacks, counted against a
// limit: a request that would pass the limit is refused (null) and remembered, so that
// the library's out-of-memory failure can be reported as a budget failure.
class CodecAllocator {
 public:
  explicit CodecAllocator(std::uint64_t limit) : limit_(limit) {}

  // Null when the block would pass the limit or the system has no memory for it.
  void* allocate(std::size_t size);
  // Gives back a block from allocate(); null is ignored.
  void release(void* pointer);

  bool refused() const { return refused_; }
  std::uint64_t used() const { return used_; }

 private:
  std::uint64_t limit_;
  std::uint64_t used_ = 0;
  bool refused_ = false;
};

}  // namespace quib
