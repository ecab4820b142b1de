/*
 * Estimates the memory a decoded source holds, counting each source, tile and shared buffer once
 * per walk. The walk state remembers the sources, tile identities, resident buffers and profile
 * buffers already counted, so several sources estimated with one walk state add shared bytes only
 * once.
 */
#include "layer-core/raster/resident_estimate.h"

#include "layer-core/base/checked_math.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/raster_tile.h"

namespace quib {
namespace {

constexpr std::uint64_t kSourceOverhead = 88;
constexpr std::uint64_t kTileEntryOverhead = 96;

std::uint64_t resident_buffer_bytes(ResidentWalkState& walk, const TileStorageCell& cell) {
  std::optional<std::span<const std::uint8_t>> buffer = tile_resident_bytes(cell);
  // A tile without resident bytes adds nothing, and neither does a buffer already counted for
  // another tile.
  if (!buffer || !walk.resident_buffers.insert(buffer->data()).second) return 0;
  return buffer->size();
}

// Read without the cell's lock: the length and the package entry never change.
std::uint64_t stored_bytes(const TileStorageCell& cell) {
  const std::shared_ptr<const PackageTileEntry>& entry = cell.package_entry();
  if (!entry) return cell.stored_len();
  // A package tile counts its normalized length when one is recorded, else the length of its
  // package range.
  if (const StoredChecksum* normalized = entry->normalized.get()) return normalized->length;
  return entry->range_length;
}

std::uint64_t tile_bytes(ResidentWalkState& walk, const RasterTile& tile) {
  if (!walk.tiles.insert(tile.tile_id).second) return 0;
  // With resident_only set, shared resident buffers are counted; otherwise each tile's stored
  // length is.
  return walk.resident_only ? resident_buffer_bytes(walk, *tile.storage) : stored_bytes(*tile.storage);
}

std::uint64_t profile_bytes(ResidentWalkState& walk, const ColorDescription& description) {
  if (!description.icc_profile) return 0;
  const std::vector<std::uint8_t>* bytes = description.icc_profile->content->bytes();
  if (!bytes || !walk.profile_buffers.insert(bytes).second) return 0;
  return bytes->size();
}

}  // namespace

std::uint64_t raster_resident_estimate(ResidentWalkState& walk, const DecodedSource& source) {
  if (!walk.sources.insert(&source).second) return 0;
  std::uint64_t total =
      saturating_add(kSourceOverhead, saturating_mul<std::uint64_t>(kTileEntryOverhead, source.tiles.size()));
  for (const auto& [position, tile] : source.tiles) total = saturating_add(total, tile_bytes(walk, *tile));
  return saturating_add(total, profile_bytes(walk, source.description));
}

std::uint64_t sum_resident_tile_bytes(const DecodedSource& source) {
  std::uint64_t total = 0;
  // Unlike the estimate, this uses no walk state, so tiles and buffers are counted once for each
  // appearance.
  for (const auto& [position, tile] : source.tiles)
    total = saturating_add(total, tile_stored_len(*tile->storage));
  return total;
}

}  // namespace quib
