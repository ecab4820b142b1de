#include "layer-core/effect_json/permanent_arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "layer-core/base/checked_math.h"
#include "layer-core/platform/memory_pages.h"

namespace quib {
namespace {

// A block holds the built-in catalogues whole; its pages are only touched as it fills.
constexpr std::size_t kBlockBytes = 256 * 1024;
// Pages are faulted in this many bytes at a time: one call for several pages, and little
// faulted in beyond the end of what is used.
constexpr std::size_t kFaultStepBytes = 32 * 1024;
// The link to the previous block, at the start of each block.
constexpr std::size_t kLinkBytes = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

thread_local PermanentArena* current_arena = nullptr;

std::byte* align_up(std::byte* address, std::size_t alignment) {
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  return address + ((alignment - value % alignment) % alignment);
}

std::size_t room(const std::byte* from, const std::byte* to) {
  return from < to ? static_cast<std::size_t>(to - from) : 0;
}

}  // namespace

void* PermanentArena::allocate(std::size_t bytes, std::size_t alignment) {
  if (!next_ || bytes > room(align_up(next_, alignment), block_end_))
    start_block(saturating_add(bytes, alignment));
  std::byte* start = align_up(next_, alignment);
  next_ = start + bytes;
  if (next_ > faulted_end_) fault_in(next_);
  return start;
}

void PermanentArena::start_block(std::size_t bytes) {
  const std::size_t length = std::max(kBlockBytes, saturating_add(kLinkBytes, bytes));
  auto* block = static_cast<std::byte*>(::operator new(length));
  ::new (block) std::byte*(last_block_);
  last_block_ = block;
  next_ = block + kLinkBytes;
  faulted_end_ = next_;
  block_end_ = block + length;
}

void PermanentArena::fault_in(std::byte* end) {
  const std::size_t wanted = std::max(kFaultStepBytes, static_cast<std::size_t>(end - faulted_end_));
  const std::size_t length = std::min(wanted, room(faulted_end_, block_end_));
  prefault_for_write(reinterpret_cast<std::uint8_t*>(faulted_end_), length);
  faulted_end_ += length;
}

PermanentArenaScope::PermanentArenaScope(PermanentArena& arena) : outer_(current_arena) {
  current_arena = &arena;
}

PermanentArenaScope::~PermanentArenaScope() { current_arena = outer_; }

PermanentArena* current_permanent_arena() { return current_arena; }

}  // namespace quib
