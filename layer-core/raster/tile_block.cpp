/*
 * Compresses raw tile samples into one LZ4 block carved from the calling thread's block buffers,
 * and decodes a stored block back into exactly the expected number of raw bytes, refusing lengths
 * beyond the raw and stored limits.
 */
#include "layer-core/raster/tile_block.h"

#include <lz4.h>

#include <cstdint>

#include "layer-core/base/invariant.h"

namespace quib {

Result<OwnedByteRange> compress_tile_block(std::span<const std::uint8_t> raw) {
  if (raw.size() > kMaxRawTileBytes) return fail(kOversizedRasterTile);
  // Compressed in place into the full reserve; only the block's own length is kept.
  TileBlockRoom room = tile_block_room(tile_block_capacity(raw.size()));
  // The room is tile_block_capacity(raw) bytes and is given to LZ4 as the output bound; for 65536
  // raw bytes that is 65536 × 110 / 100 + 20 = 72109. keep_tile_block then claims only `written`
  // bytes and leaves the rest for the next block.
  int written = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()),
                                     reinterpret_cast<char*>(room.bytes.data()),
                                     static_cast<int>(raw.size()),
                                     static_cast<int>(room.bytes.size()));
  // Only an empty input may give no written bytes; any other non-positive count breaks the
  // invariant.
  require_invariant(written > 0 || raw.empty(), "LZ4 block compression failed");
  return keep_tile_block(room, static_cast<std::size_t>(written));
}

Result<std::vector<std::uint8_t>> decompress_tile_block(std::span<const std::uint8_t> block,
                                                        std::size_t expected_length) {
  if (expected_length > kMaxRawTileBytes || block.size() > kMaxStoredTileBytes)
    return fail(kOversizedRasterTile);
  std::vector<std::uint8_t> raw(expected_length);
  int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()),
                                    reinterpret_cast<char*>(raw.data()),
                                    static_cast<int>(block.size()),
                                    static_cast<int>(expected_length));
  // A negative count means LZ4 rejected the block. A decode that succeeds but gives fewer than
  // expected_length bytes fails with the separate byte-count error.
  if (decoded < 0) return fail(kCorruptTileBlock);
  if (static_cast<std::size_t>(decoded) != expected_length) return fail(kInvalidRasterTileByteCount);
  return raw;
}

}  // namespace quib
