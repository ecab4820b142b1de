/*
 * Tests of the memory accounting that walks a MemoryInventory into a BufferRecordMap keyed by
 * buffer kind and identity. Inventories come from the InventoryBuilder helpers. Calling
 * measure_tile_stores again with a second inventory folds it into the same map, which is how
 * counting across snapshots is checked. summarise reads the map back per kind, and record_of reads
 * it back per key.
 */
#include "layer-core/memory/memory_accounting.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/layer-core/memory/inventory_builder.h"

namespace quib::memory_accounting_test {
namespace {

using testing::EmptySlot;
using testing::InventoryBuilder;
using testing::SlotContent;

// Used to check that plane sizes stop at the top of the 64-bit range instead of wrapping.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// The records of one kind: their count, byte sum and marked count.
struct KindSummary {
  std::size_t records = 0;
  std::uint64_t bytes = 0;
  std::size_t marked = 0;

  bool operator==(const KindSummary&) const = default;
};

// Bytes are summed with plain addition. marked adds 1 for each marked record, because the bool
// converts to 0 or 1.
KindSummary summarise(const BufferRecordMap& map, BufferKind kind) {
  KindSummary summary;
  for (const auto& [key, record] : map) {
    if (key.kind != kind) continue;
    ++summary.records;
    summary.bytes += record.bytes;
    summary.marked += record.marked;
  }
  return summary;
}

// The record of a key; a missing record fails the test.
BufferRecord record_of(const BufferRecordMap& map, BufferKind kind, std::uint64_t identity) {
  // find returns null when no record has that key. The empty record returned after ADD_FAILURE
  // lets the test go on to its other checks.
  const BufferRecord* record = map.find({kind, identity});
  if (record) return *record;
  ADD_FAILURE() << "no record of kind " << static_cast<int>(kind) << " for " << identity;
  return {};
}

// report returns true only when it creates a record. The later 50-byte report of key 7 keeps the
// 100 bytes but still sets the mark.
TEST(MemoryAccounting, ARecordKeepsTheLargestReportAndAnyMark) {
  BufferRecordMap map;
  EXPECT_TRUE(map.report({BufferKind::TileBuffer, 7}, 100, false));
  EXPECT_FALSE(map.report({BufferKind::TileBuffer, 7}, 50, true));
  EXPECT_TRUE(map.report({BufferKind::RetainedBuffer, 7}, 1, false));
  ASSERT_EQ(map.size(), 2u) << "the kind is part of the key";
  const BufferRecord* tile = map.find({BufferKind::TileBuffer, 7});
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(tile->bytes, 100u);
  EXPECT_TRUE(tile->marked);
  EXPECT_EQ(map.find({BufferKind::MissingTiles, 7}), nullptr);
}

TEST(MemoryAccounting, SharedTilesCountOnceAcrossSnapshots) {
  auto a = testing::resident_tile(1000);
  auto b = testing::resident_tile(300);
  auto same_cell = testing::tile_sharing_cell(*a);
  NewRaster raster = testing::raster_with_slots({a, b});

  MemoryInventory published = InventoryBuilder().tile(a).tile(b).raster(raster).build();
  // The capture reaches the same buffers again, partly through another tile of the same cell,
  // and marks b.
  MemoryInventory captured = InventoryBuilder().tile(same_cell).tile(b, true).raster(raster).build();
  BufferRecordMap map;
  measure_tile_stores(published, map);
  measure_tile_stores(captured, map);

  // a and same_cell share one buffer, so two buffers remain: 1000 + 300 = 1300 bytes, with only b
  // marked.
  EXPECT_EQ(summarise(map, BufferKind::TileBuffer), (KindSummary{2, 1300, 1}));
  // The raster appears in both inventories, yet its three plane records are counted once, 72 bytes
  // in total.
  EXPECT_EQ(summarise(map, BufferKind::RevisionPlane), (KindSummary{3, 72, 0}));
  EXPECT_EQ(summarise(map, BufferKind::MissingTiles), (KindSummary{1, 0, 0}))
      << "a raster with every slot filled still reports its allowance";
}

TEST(MemoryAccounting, SlotsWithoutATileAreChargedAnAllowance) {
  std::vector<SlotContent> slots;
  for (int i = 0; i < 16; ++i) slots.push_back(testing::resident_tile(10));
  // Of 16 slots, two are empty and one has failed, leaving 13 tiles of 10 bytes: 130 bytes.
  slots[2] = EmptySlot{};
  slots[5] = EmptySlot{};
  slots[9] = std::string("Raster tile integrity check failed");
  NewRaster raster = testing::raster_with_slots(slots);
  BufferRecordMap map;
  measure_tile_stores(InventoryBuilder().raster(raster, true).build(), map);
  // The missing-tile record is keyed by the raster id. Marking the raster marks this record and
  // all 13 tile buffers.
  BufferRecord missing = record_of(map, BufferKind::MissingTiles, raster.raster->raster_id);
  EXPECT_EQ(missing.bytes, 3'460'359u);  // 3 × 1,153,453
  EXPECT_TRUE(missing.marked);
  EXPECT_EQ(summarise(map, BufferKind::TileBuffer), (KindSummary{13, 130, 13}));
}

TEST(MemoryAccounting, RastersWithoutARevisionReportTheirSizeOrOnlyTheirAttachment) {
  NewRaster unpublished = testing::unpublished_raster();
  NewRaster failed = testing::failed_raster();
  failed.linked_state->attach(std::make_shared<const testing::FixedAttachment>(
      std::vector<std::pair<std::uint64_t, std::uint64_t>>{{41, 4096}, {42, 8192}}));
  BufferRecordMap map;
  // The unpublished raster gives one unmarked size record. The failed one gives only its
  // attachment's two buffers, 4096 + 8192 = 12288 bytes, both marked: three records in all.
  measure_tile_stores(InventoryBuilder().raster(unpublished).raster(failed, true).build(), map);

  EXPECT_EQ(map.size(), 3u);
  BufferRecord size = record_of(map, BufferKind::UnpublishedRaster, unpublished.raster->raster_id);
  EXPECT_EQ(size.bytes, 268'435'456u);
  EXPECT_FALSE(size.marked);
  EXPECT_EQ(summarise(map, BufferKind::AttachedBuffer), (KindSummary{2, 12288, 2}));
}

TEST(MemoryAccounting, RetainedBuffersCountWhileTheirOwnerLives) {
  auto live_owner = std::make_shared<const int>(0);
  auto gone_owner = std::make_shared<const int>(0);
  auto live = testing::package_tile(100, 501, 65536, live_owner);
  auto orphan = testing::package_tile(100, 502, 65536, gone_owner);
  // Dropping the only reference to gone_owner before measuring makes identity 502 count 0 bytes,
  // while 501, whose owner lives, counts its full 65536.
  gone_owner.reset();
  BufferRecordMap map;
  // Identity 503 is listed directly rather than through a tile, and keeps its own mark.
  measure_tile_stores(InventoryBuilder().tile(live).tile(orphan).retained(503, 777, true).build(), map);

  EXPECT_EQ(record_of(map, BufferKind::RetainedBuffer, 501).bytes, 65536u);
  EXPECT_EQ(record_of(map, BufferKind::RetainedBuffer, 502).bytes, 0u);
  BufferRecord retained = record_of(map, BufferKind::RetainedBuffer, 503);
  EXPECT_EQ(retained.bytes, 777u);
  EXPECT_TRUE(retained.marked);
}

TEST(MemoryAccounting, NewRevisionPlanesAreThreeFreshEmptyRecords) {
  std::array<RevisionPlane, 3> first = new_revision_planes();
  std::array<RevisionPlane, 3> second = new_revision_planes();
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(first[i].record, nullptr);
    EXPECT_EQ(first[i].record->size_figure, 0u);
    EXPECT_EQ(first[i].value, 0u);
    // Each call makes new record objects, so two revisions never share a plane record.
    EXPECT_NE(first[i].record, second[i].record);
  }
  EXPECT_NE(first[0].record, first[1].record);
}

TEST(MemoryAccounting, PlaneSizesSaturate) {
  // The figure is 10 below the maximum. The record of this plane is expected to read exactly kMax,
  // so whatever is added to it stops there.
  auto huge = std::make_shared<const RevisionPlaneRecord>(RevisionPlaneRecord{kMax - 10});
  RasterRevision revision;
  revision.plane_records = new_revision_planes();
  revision.plane_records[1].record = huge;
  NewRaster raster = new_raster_revision(std::move(revision));
  BufferRecordMap map;
  measure_tile_stores(InventoryBuilder().raster(raster).build(), map);
  // Plane records are keyed by the address of the plane record.
  EXPECT_EQ(record_of(map, BufferKind::RevisionPlane, reinterpret_cast<std::uintptr_t>(huge.get())).bytes, kMax);
  EXPECT_EQ(summarise(map, BufferKind::RevisionPlane).records, 3u);
}

}  // namespace
}  // namespace quib::memory_accounting_test
