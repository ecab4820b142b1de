#pragma once

#include <cstddef>

namespace quib {

// Memory for the shared arrays and texts of a catalogue that lives until the process ends.
// It hands out memory from large blocks and faults their pages in several at a time, just
// ahead of use: on some virtual machines each fresh page touched on its own costs tens of
// microseconds, which was most of the catalogues' first use. Memory handed out is never
// taken back (an array placed here still destroys its elements when its last copy goes),
// and the arena itself is never destroyed, so that arrays outliving other static objects
// stay valid.
class PermanentArena {
 public:
  constexpr PermanentArena() = default;
  PermanentArena(const PermanentArena&) = delete;
  PermanentArena& operator=(const PermanentArena&) = delete;

  // `bytes` of memory aligned for `alignment` (a power of two, at most the default
  // alignment of operator new).
  void* allocate(std::size_t bytes, std::size_t alignment);

 private:
  void start_block(std::size_t bytes);
  void fault_in(std::byte* end);

  // The blocks form a chain through their first bytes, so that they stay reachable.
  std::byte* last_block_ = nullptr;
  std::byte* next_ = nullptr;
  // The pages before this are faulted in.
  std::byte* faulted_end_ = nullptr;
  std::byte* block_end_ = nullptr;
};

// While a scope is open, the shared arrays made on its thread take their memory from its
// arena. Scopes nest; the innermost one holds.
class PermanentArenaScope {
 public:
  explicit PermanentArenaScope(PermanentArena& arena);
  ~PermanentArenaScope();
  PermanentArenaScope(const PermanentArenaScope&) = delete;
  PermanentArenaScope& operator=(const PermanentArenaScope&) = delete;

 private:
  PermanentArena* outer_;
};

// The arena of the innermost scope open on this thread; null when none is.
PermanentArena* current_permanent_arena();

}  // namespace quib
