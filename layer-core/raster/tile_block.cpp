#include "layer-core/raster/tile_block.h"

#include <lz4.h>

#include <cstdint>

#include "layer-core/base/invariant.h"
#include "layer-core/platform/memory_pages.h"

namespace quib {
namespace {

// The block as a buffer of exactly its length.
std::vector<std::uint8_t> exact_copy(std::span<const std::uint8_t> block) {
  std::vector<std::uint8_t> stored;
  stored.reserve(block.size());
  prefault_for_write(stored.data(), block.size());
  stored.assign(block.begin(), block.end());
  return stored;
}

}  // namespace

Result<std::vector<std::uint8_t>> compress_tile_block(std::span<const std::uint8_t> raw) {
  if (raw.size() > kMaxRawTileBytes) return fail(kOversizedRasterTile);
  // Compressing into a scratch buffer of the full reserve and copying out the block keeps
  // the stored buffer exactly as long as the block.
  thread_local std::vector<std::uint8_t> scratch(kMaxStoredTileBytes);
  int written = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()),
                                     reinterpret_cast<char*>(scratch.data()),
                                     static_cast<int>(raw.size()),
                                     static_cast<int>(tile_block_capacity(raw.size())));
  require_invariant(written > 0 || raw.empty(), "LZ4 block compression failed");
  return exact_copy(std::span(scratch).first(static_cast<std::size_t>(written)));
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
