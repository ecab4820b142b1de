#include "layer-core/raster/tile_block.h"

#include <lz4.h>

#include "layer-core/base/invariant.h"

namespace quib {

Result<std::vector<std::uint8_t>> compress_tile_block(std::span<const std::uint8_t> raw) {
  if (raw.size() > kMaxRawTileBytes) return fail(kOversizedRasterTile);
  // Compressing into a scratch buffer of the full reserve and copying out the block keeps
  // the stored buffer exactly as long as the block.
  thread_local std::vector<char> scratch(kMaxStoredTileBytes);
  int written = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), scratch.data(),
                                     static_cast<int>(raw.size()),
                                     static_cast<int>(tile_block_capacity(raw.size())));
  require_invariant(written > 0 || raw.empty(), "LZ4 block compression failed");
  return std::vector<std::uint8_t>(scratch.begin(), scratch.begin() + written);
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
  if (decoded < 0) return fail(kCorruptTileBlock);
  if (static_cast<std::size_t>(decoded) != expected_length) return fail(kInvalidRasterTileByteCount);
  return raw;
}

}  // namespace quib
