/*
 * Tests the per-thread arena that hands out tile blocks. A caller asks for a room of at least some
 * capacity, writes into it and keeps a prefix, which becomes an owned range of a shared buffer.
 * Most tests run on a new thread, so they see that thread's arena from its first, small buffer.
 * The tests check where blocks are placed, when a new buffer starts, where buffer growth stops, a
 * per-thread limit, and the abort when a keep is larger than its room.
 */
#include "layer-core/raster/tile_block_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "layer-core/raster/tile_block.h"

namespace quib::tile_block_arena_test {
namespace {

// Fills a room with `value`, keeps `length` bytes of it.
OwnedByteRange carve(std::size_t capacity, std::size_t length, std::uint8_t value) {
  // The room may be larger than asked for; filling all of it lets the checks below see that only
  // the kept prefix belongs to the block.
  TileBlockRoom room = tile_block_room(capacity);
  EXPECT_GE(room.bytes.size(), capacity);
  std::fill(room.bytes.begin(), room.bytes.end(), value);
  return keep_tile_block(room, length);
}

bool all_equal(std::span<const std::uint8_t> bytes, std::uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](std::uint8_t b) { return b == value; });
}

TEST(TileBlockArena, BlocksFollowEachOtherAndKeepTheirBytes) {
  // A fresh thread starts from a fresh, small buffer.
  std::thread([] {
    OwnedByteRange first = carve(1000, 600, 1);
    OwnedByteRange second = carve(1000, 300, 2);
    // Keeping zero bytes is allowed: it gives an empty range placed at the cursor and uses up
    // nothing.
    OwnedByteRange third = carve(1000, 0, 3);
    EXPECT_EQ(second.buffer, first.buffer);
    // Only the kept length is used up, not the room asked for.
    EXPECT_EQ(second.start, first.start + 600);
    EXPECT_EQ(third.start, second.start + 300);
    EXPECT_TRUE(all_equal(first.bytes(), 1));
    EXPECT_TRUE(all_equal(second.bytes(), 2));
    EXPECT_TRUE(third.bytes().empty());
  }).join();
}

TEST(TileBlockArena, ARoomThatDoesNotFitStartsAnotherBuffer) {
  std::thread([] {
    OwnedByteRange small = carve(1000, 1000, 4);
    // The first block's 1000 bytes leave buffer size minus 1000; asking for exactly that much
    // still fits, so filling a buffer to its end counts as a fit.
    std::size_t left = small.buffer->size() - 1000;
    OwnedByteRange exact = carve(left, left, 5);
    EXPECT_EQ(exact.buffer, small.buffer);
    // The buffers grow fourfold; a block larger than the next size gets a buffer of its own size.
    OwnedByteRange next = carve(1, 1, 6);
    EXPECT_NE(next.buffer, small.buffer);
    EXPECT_EQ(next.start, 0u);
    EXPECT_GT(next.buffer->size(), 3 * small.buffer->size());
    // A block of the largest stored size starts at offset zero of a buffer no smaller than itself.
    OwnedByteRange widest = carve(kMaxStoredTileBytes, kMaxStoredTileBytes, 7);
    EXPECT_EQ(widest.start, 0u);
    EXPECT_GE(widest.buffer->size(), kMaxStoredTileBytes);
    // The earlier blocks outlive their thread's move to other buffers.
    EXPECT_TRUE(all_equal(small.bytes(), 4));
    EXPECT_TRUE(all_equal(exact.bytes(), 5));
    EXPECT_TRUE(all_equal(widest.bytes(), 7));
  }).join();
}

TEST(TileBlockArena, BuffersStopGrowingAtAFewHugePages) {
  std::thread([] {
    std::size_t largest = 0;
    // Each of the forty maximum-size blocks forces a new buffer, so the largest size seen is where
    // growth stops: at least 8 MiB and below 16 MiB.
    for (int i = 0; i < 40; ++i) largest = std::max(largest, carve(kMaxStoredTileBytes, kMaxStoredTileBytes, 0).buffer->size());
    EXPECT_GE(largest, std::size_t{8} << 20);
    EXPECT_LT(largest, std::size_t{16} << 20);
  }).join();
}

TEST(TileBlockArena, ALimitedThreadsBuffersStopAtItsLimit) {
  std::thread([] {
    // The limit is set on this new thread before its first carve; buffer sizes then stay at or
    // below 4 MiB while still reaching at least 3 MiB.
    limit_tile_block_buffers(std::size_t{4} << 20);
    std::size_t largest = 0;
    for (int i = 0; i < 20; ++i) largest = std::max(largest, carve(kMaxStoredTileBytes, kMaxStoredTileBytes, 0).buffer->size());
    EXPECT_GE(largest, std::size_t{3} << 20);
    EXPECT_LE(largest, std::size_t{4} << 20);
  }).join();
}

TEST(TileBlockArena, ThreadsCarveFromTheirOwnBuffers) {
  OwnedByteRange here = carve(100, 100, 8);
  OwnedByteRange there;
  // The lambda writes into `there` by reference, and join finishes the thread before `there` is
  // read.
  std::thread([&] { there = carve(100, 100, 9); }).join();
  EXPECT_NE(here.buffer, there.buffer);
  EXPECT_TRUE(all_equal(here.bytes(), 8));
  EXPECT_TRUE(all_equal(there.bytes(), 9));
}

TEST(TileBlockArenaDeathTest, KeepingMoreThanTheRoomStops) {
  // EXPECT_DEATH runs the block in a child process and matches the message against its error
  // output; keeping one byte more than the room holds must end that process.
  EXPECT_DEATH(
      {
        TileBlockRoom room = tile_block_room(10);
        keep_tile_block(room, room.bytes.size() + 1);
      },
      "a tile block kept outside its room");
}

}  // namespace
}  // namespace quib::tile_block_arena_test
