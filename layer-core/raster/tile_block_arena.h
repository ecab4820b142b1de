#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "layer-core/raster_storage/owned_byte_range.h"

namespace quib {

// Writable room at the end of the calling thread's current block buffer.
struct TileBlockRoom {
  std::shared_ptr<std::vector<std::uint8_t>> buffer;
  std::size_t offset = 0;
  std::span<std::uint8_t> bytes;
};

// Room for at least `capacity` bytes of a block. Blocks are carved one after another from
// buffers that grow up to a few huge pages each: one allocation per block of a large photo
// would touch every page of it for the first time, which costs more in a virtual machine
// than compressing the tile.
TileBlockRoom tile_block_room(std::size_t capacity);

// Lets the calling thread's buffers grow only up to `largest_span` bytes: threads that make
// blocks side by side each leave the unused end of their last buffer, already paged in.
void limit_tile_block_buffers(std::size_t largest_span);

// Keeps the first `length` bytes of the room, the latest one given on this thread, as a
// block in a buffer that other blocks share; the rest of the room stays free for the next.
OwnedByteRange keep_tile_block(const TileBlockRoom& room, std::size_t length);

}  // namespace quib
