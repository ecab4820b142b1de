#include "layer-core/raster/tile_block_arena.h"

#include <algorithm>

#include "layer-core/base/invariant.h"
#include "layer-core/platform/memory_pages.h"

namespace quib {
namespace {

// Buffers start small, so that a small photo keeps a small footprint, and grow fourfold up
// to a span that holds several huge pages. Each is a little under its span, so that with the
// allocator's header it is mapped as exactly the span, which the kernel places on huge page
// bounds when the span is a multiple of them.
constexpr std::size_t kFirstSpan = std::size_t{64} << 10;
constexpr std::size_t kLargestSpan = std::size_t{16} << 20;
constexpr std::size_t kAllocatorHeaderRoom = 64;

struct BlockBuffers {
  std::shared_ptr<std::vector<std::uint8_t>> current;
  std::size_t used = 0;
  std::size_t next_span = kFirstSpan;
  std::size_t largest_span = kLargestSpan;
};

thread_local BlockBuffers buffers;

std::shared_ptr<std::vector<std::uint8_t>> new_block_buffer(std::size_t size) {
  auto buffer = std::make_shared<std::vector<std::uint8_t>>();
  buffer->reserve(size);
  // Advised before its first write, so that the kernel can back it with huge pages.
  advise_huge_pages_of_mapping(buffer->data(), size);
  buffer->resize(size);
  return buffer;
}

}  // namespace

TileBlockRoom tile_block_room(std::size_t capacity) {
  if (!buffers.current || buffers.current->size() - buffers.used < capacity) {
    buffers.current = new_block_buffer(std::max(buffers.next_span - kAllocatorHeaderRoom, capacity));
    buffers.used = 0;
    buffers.next_span = std::min(buffers.next_span * 4, buffers.largest_span);
  }
  std::span<std::uint8_t> free = std::span(*buffers.current).subspan(buffers.used);
  return {buffers.current, buffers.used, free.first(capacity)};
}

void limit_tile_block_buffers(std::size_t largest_span) {
  buffers.largest_span = std::max(largest_span, kFirstSpan);
  buffers.next_span = std::min(buffers.next_span, buffers.largest_span);
}

OwnedByteRange keep_tile_block(const TileBlockRoom& room, std::size_t length) {
  require_invariant(room.buffer == buffers.current && room.offset == buffers.used && length <= room.bytes.size(),
                    "a tile block kept outside its room");
  buffers.used += length;
  return {room.buffer, room.offset, room.offset + length, nullptr};
}

}  // namespace quib
