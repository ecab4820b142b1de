#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/raster/tile_block_arena.h"

namespace quib {

// The raw samples of the widest tile: 256 × 256 pixels of 16 bytes.
inline constexpr std::size_t kMaxRawTileBytes = 1048576;
// The output room the compressor reserves for a raw length: length × 110 / 100 + 20.
constexpr std::size_t tile_block_capacity(std::size_t raw_length) {
  return raw_length * 110 / 100 + 20;
}
inline constexpr std::size_t kMaxStoredTileBytes = tile_block_capacity(kMaxRawTileBytes);

inline constexpr char kOversizedRasterTile[] = "Oversized raster tile";
inline constexpr char kInvalidRasterTileByteCount[] = "Invalid raster tile byte count";
inline constexpr char kCorruptTileBlock[] = "Raster tile block is corrupt";

// One LZ4 block (no frame, no length prefix) of at most kMaxRawTileBytes raw bytes, cut to
// its compressed length.
Result<OwnedByteRange> compress_tile_block(std::span<const std::uint8_t> raw);

// Decodes a stored block that must give exactly expected_length bytes.
Result<std::vector<std::uint8_t>> decompress_tile_block(std::span<const std::uint8_t> block,
                                                        std::size_t expected_length);

}  // namespace quib
