/*
 * Counts codec memory against a limit, keeping each block's size in a max-aligned prefix so that
 * release takes off exactly what allocate added.
 */
#include "layer-photo/photo/codec_allocator.h"

#include <cstdlib>
#include <cstring>

namespace quib {
namespace {

// Every block carries its size in front, kept aligned for any type.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

}  // namespace

void* CodecAllocator::allocate(std::size_t size) {
  std::uint64_t left = limit_ - used_;
  // The prefix counts against the limit too; a malloc failure below returns null without setting
  // refused_.
  if (size > left || left - size < kBlockHeader) {
    refused_ = true;
    return nullptr;
  }
  auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  used_ += size + kBlockHeader;
  return block + kBlockHeader;
}

void CodecAllocator::release(void* pointer) {
  if (!pointer) return;
  auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  used_ -= size + kBlockHeader;
  std::free(block);
}

}  // namespace quib
