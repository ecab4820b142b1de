#include "layer-core/effect_json/permanent_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "layer-core/effect_json/shared_array.h"

namespace quib::permanent_arena_test {
namespace {

// Arenas are never destroyed; as statics their blocks stay reachable.
constinit PermanentArena outer_arena;
constinit PermanentArena inner_arena;
constinit PermanentArena raw_arena;

struct Counted {
  static inline int alive = 0;
  Counted() { ++alive; }
  Counted(const Counted&) { ++alive; }
  ~Counted() { --alive; }
};

// Arrays made in a scope give their elements back when released but not their memory
// (freeing arena memory would be caught by the address sanitizer), and arrays made
// after the scope closes are plain allocations again.
TEST(PermanentArena, ArraysInScopeDestroyTheirElementsAndKeepTheirMemory) {
  std::vector<Counted> items(5);
  {
    PermanentArenaScope scope(outer_arena);
    EXPECT_EQ(current_permanent_arena(), &outer_arena);
    SharedArray<Counted> in_arena = SharedArray<Counted>::copy_of(items);
    SharedArray<Counted> copy = in_arena;
    EXPECT_EQ(Counted::alive, 10);
  }
  EXPECT_EQ(Counted::alive, 5);
  EXPECT_EQ(current_permanent_arena(), nullptr);
  SharedArray<Counted> on_heap = SharedArray<Counted>::copy_of(items);
  EXPECT_EQ(on_heap.size(), 5u);
}

TEST(PermanentArena, InnermostScopeHolds) {
  PermanentArenaScope outer(outer_arena);
  {
    PermanentArenaScope inner(inner_arena);
    EXPECT_EQ(current_permanent_arena(), &inner_arena);
  }
  EXPECT_EQ(current_permanent_arena(), &outer_arena);
}

// Aligned, disjoint and writable memory, including a request larger than a block.
TEST(PermanentArena, HandsOutAlignedDisjointMemory) {
  struct Request {
    std::size_t bytes;
    std::size_t alignment;
  };
  const std::vector<Request> requests = {{1, 1}, {3, 8}, {24, 16}, {1, 16}, {400 * 1024, 16},
                                         {7, 8}, {100 * 1024, 8}, {200 * 1024, 16}, {5, 1}};
  std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;
  for (const Request& request : requests) {
    void* memory = raw_arena.allocate(request.bytes, request.alignment);
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    EXPECT_EQ(start % request.alignment, 0u) << request.bytes;
    std::memset(memory, 0xA5, request.bytes);
    for (const auto& [begin, end] : ranges)
      EXPECT_TRUE(start + request.bytes <= begin || start >= end) << request.bytes;
    ranges.emplace_back(start, start + request.bytes);
  }
}

}  // namespace
}  // namespace quib::permanent_arena_test
