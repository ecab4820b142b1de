/*
 * Checks how raster_resident_estimate prices a decoded source: 88 bytes for the source and 96 per
 * tile entry, plus tile bytes and the colour profile. A ResidentWalkState records what one walk
 * has already counted, so shared pieces are paid only once. It also checks sum_resident_tile_bytes
 * and find_stored_tile. Tiles are built by hand with tile_in and placed in one row by source_of,
 * so each expected sum can be read straight off the arguments.
 */
#include "layer-core/raster/resident_estimate.h"

#include <gtest/gtest.h>

#include <limits>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_lookup.h"
#include "layer-core/raster/stored_tile_read.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::resident_estimate_test {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A tile over a storage cell of the given state and stored length.
std::shared_ptr<const RasterTile> tile_in(TileStorageState state, std::uint64_t stored_len,
                                          std::shared_ptr<const PackageTileEntry> entry = nullptr) {
  auto tile = std::make_shared<RasterTile>();
  tile->tile_id = next_raster_tile_id();
  // The cell holds the storage state, the stored length the estimate may count, and an optional
  // package entry whose length is counted in place of that stored length.
  tile->storage = std::make_shared<const TileStorageCell>(state, stored_len, std::move(entry));
  return tile;
}

SharedBytes buffer_of(std::size_t length) {
  return std::make_shared<const std::vector<std::uint8_t>>(length);
}

DecodedSource source_of(std::vector<std::shared_ptr<const RasterTile>> tiles) {
  DecodedSource source;
  std::uint32_t column = 0;
  // Each tile takes the next column of row 0, so positions follow the order given.
  for (auto& tile : tiles) source.tiles.emplace(TilePosition{column++, 0}, std::move(tile));
  return source;
}

TEST(ResidentEstimate, CountsOverheadTilesAndProfileOnce) {
  DecodedSource source = source_of({tile_in(ResidentStorage{buffer_of(50)}, 10),
                                    tile_in(ResidentStorage{buffer_of(50)}, 20),
                                    tile_in(ResidentStorage{buffer_of(50)}, 30),
                                    tile_in(ResidentStorage{buffer_of(50)}, 40)});
  source.description.icc_profile = new_byte_content(std::vector<std::uint8_t>(500));
  ResidentWalkState walk;
  // 88 for the source, 4 × 96 = 384 for the tiles (472), the stored lengths 10 + 20 + 30 + 40 =
  // 100 rather than the 50-byte buffers, and 500 for the profile; walking the same source again
  // adds nothing.
  EXPECT_EQ(raster_resident_estimate(walk, source), 472u + 100 + 500);
  EXPECT_EQ(raster_resident_estimate(walk, source), 0u);
  EXPECT_TRUE(walk.caller_items.empty());
}

TEST(ResidentEstimate, SharedTilesAndProfilesCountOnce) {
  auto shared_tile = tile_in(ResidentStorage{buffer_of(64)}, 64);
  ContentRef profile = new_byte_content(std::vector<std::uint8_t>(300));
  DecodedSource first = source_of({shared_tile});
  DecodedSource second = source_of({shared_tile, tile_in(ResidentStorage{buffer_of(8)}, 8)});
  first.description.icc_profile = profile;
  second.description.icc_profile = profile;
  ResidentWalkState walk;
  EXPECT_EQ(raster_resident_estimate(walk, first), 88u + 96 + 64 + 300);
  // The second source pays its own 88 and 96 per entry, but neither the shared tile's 64 stored
  // bytes nor the 300-byte profile again; only the new tile's 8 are added.
  EXPECT_EQ(raster_resident_estimate(walk, second), 88u + 2 * 96 + 8);
}

TEST(ResidentEstimate, ResidentOnlyCountsEachBufferOnceAtFullLength) {
  SharedBytes buffer = buffer_of(1000);
  DecodedSource source = source_of({tile_in(ResidentStorage{buffer}, 100),
                                    tile_in(ResidentStorage{buffer}, 200),
                                    tile_in(BackedStorage{std::make_shared<BackingFailureRecord>(),
                                                          std::make_shared<PackageTileEntry>(), nullptr},
                                            300)});
  ResidentWalkState walk;
  // In resident-only mode the shared 1000-byte buffer counts once at full length instead of the
  // stored 100 and 200, and the backed tile adds only its 96.
  walk.resident_only = true;
  EXPECT_EQ(raster_resident_estimate(walk, source), 88u + 3 * 96 + 1000);
}

TEST(ResidentEstimate, PackageTilesCountTheirNormalizedOrRangeLength) {
  auto normalized = std::make_shared<PackageTileEntry>();
  normalized->range_length = 900;
  normalized->normalized.set(StoredChecksum{700, 0x1234});
  auto pending = std::make_shared<PackageTileEntry>();
  pending->range_length = 900;
  DecodedSource source = source_of({tile_in(ResidentStorage{buffer_of(10)}, 10, normalized),
                                    tile_in(ResidentStorage{buffer_of(10)}, 10, pending)});
  ResidentWalkState walk;
  // With a package entry the entry's length replaces the cell's stored 10: the normalized 700 when
  // set, otherwise the range length 900.
  EXPECT_EQ(raster_resident_estimate(walk, source), 88u + 2 * 96 + 700 + 900);
}

TEST(ResidentEstimate, SaturatesInsteadOfWrapping) {
  auto huge = std::make_shared<PackageTileEntry>();
  huge->range_length = kMax - 100;
  DecodedSource source = source_of({tile_in(ResidentStorage{buffer_of(1)}, 1, huge),
                                    tile_in(ResidentStorage{buffer_of(1)}, 1, huge)});
  ResidentWalkState walk;
  // Two lengths near the maximum would wrap around; the estimate stops at kMax instead.
  EXPECT_EQ(raster_resident_estimate(walk, source), kMax);
}

TEST(SumResidentTileBytes, AddsStoredLengthsOfResidentCellsOnly) {
  DecodedSource source = source_of(
      {tile_in(ResidentStorage{buffer_of(100)}, 30), tile_in(ResidentStorage{buffer_of(100)}, 12),
       tile_in(BackedStorage{std::make_shared<BackingFailureRecord>(),
                             std::make_shared<PackageTileEntry>(), nullptr},
               500)});
  // 30 + 12 = 42: the 100-byte buffers and the backed tile's 500 are ignored.
  EXPECT_EQ(sum_resident_tile_bytes(source), 42u);
}

TEST(FindStoredTile, ReadsOnlyMappedPositions) {
  DecodedSource source =
      testing::build_source(300, 10, testing::description_of(ChannelLayout::Gray, SampleFormat::U8), kMax)
          .value();
  // A 300 × 10 source has two tile columns and one row, so (2, 0) and (0, 1) are not in the map.
  EXPECT_FALSE(find_stored_tile(source, 2, 0).has_value());
  EXPECT_FALSE(find_stored_tile(source, 0, 1).has_value());
  auto found = find_stored_tile(source, 1, 0);
  ASSERT_TRUE(found);
  const RasterTile& tile = *source.tiles.at({1, 0});
  // A lookup gives the same samples as reading the tile directly.
  EXPECT_EQ(found->value(), read_stored_tile(tile).value());
  // A failure recorded for the tile is what the lookup gives.
  record_tile_failure(*tile.storage, "Raster tile integrity check failed");
  EXPECT_EQ(find_stored_tile(source, 1, 0)->error(), "Raster tile integrity check failed");
}

}  // namespace
}  // namespace quib::resident_estimate_test
