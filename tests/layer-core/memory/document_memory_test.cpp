#include "layer-core/memory/document_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <limits>
#include <optional>
#include <thread>

#include "tests/layer-core/memory/budget_with_limit.h"
#include "tests/layer-core/memory/inventory_builder.h"

namespace quib::document_memory_test {
namespace {

using testing::InventoryBuilder;

constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// A drawing holding a marked tile of 1000 bytes, an unmarked tile of 500 bytes and an empty
// raster (three fresh plane records of 24 bytes), with 300 bytes of objects, 100 marked.
struct Drawing {
  std::shared_ptr<const RasterTile> marked = testing::resident_tile(1000);
  std::shared_ptr<const RasterTile> unmarked = testing::resident_tile(500);
  NewRaster raster = testing::raster_with_slots({});

  InventoryBuilder inventory() const {
    InventoryBuilder builder;
    builder.tile(marked, true).tile(unmarked).raster(raster).object_bytes(300, 100);
    return builder;
  }
};

// Marked: 100 object bytes + the 1000-byte tile. Unmarked: 200 object bytes + 72 bytes of
// plane records + the 500-byte tile.
constexpr DocumentMemoryTotals kPublishedTotals = {.marked_buffer_bytes = 1000,
                                                   .unmarked_buffer_bytes = 500,
                                                   .marked_plane_bytes = 100,
                                                   .unmarked_plane_bytes = 272};

TEST(DocumentMemory, PublicationChargesMarkedAndUnmarkedBytesToTheTwoOwners) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  int rebalances = 0;
  auto watcher = std::make_shared<const BudgetCallback>([&rebalances] { ++rebalances; });
  add_budget_watcher(*budget, watcher);

  DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
  EXPECT_EQ(rebalances, 0) << "registering the owners does not rebalance";
  EXPECT_FALSE(handle.memory->published());

  Drawing drawing;
  publish_snapshot(handle, drawing.inventory().build());
  EXPECT_TRUE(handle.memory->published());
  EXPECT_EQ(handle.memory->totals(), kPublishedTotals);
  EXPECT_EQ(handle.memory->marked_owner().grant(), 1100u);
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 772u);
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB - 1872);
  EXPECT_EQ(rebalances, 1);

  handle = {};
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB) << "releasing the record releases its owners";
}

TEST(DocumentMemory, AnUnchangedCaptureAddsOnlyItsObjectBytes) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
  Drawing drawing;
  publish_snapshot(handle, drawing.inventory().build());

  {
    SnapshotHandle capture = register_snapshot(handle, drawing.inventory().build());
    DocumentMemoryTotals totals = kPublishedTotals;
    totals.marked_plane_bytes += 300;
    EXPECT_EQ(handle.memory->totals(), totals);
    EXPECT_EQ(handle.memory->marked_owner().grant(), 1400u);
    EXPECT_EQ(handle.memory->unmarked_owner().grant(), 772u);
  }
  // Releasing the capture unregisters it and recounts.
  EXPECT_EQ(handle.memory->totals(), kPublishedTotals);
  EXPECT_EQ(handle.memory->marked_owner().grant(), 1100u);
}

TEST(DocumentMemory, BuffersOnlyACaptureReachesAreCountedAsExtra) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
  Drawing drawing;
  publish_snapshot(handle, drawing.inventory().build());

  auto kept = testing::resident_tile(700);
  NewRaster other = testing::raster_with_slots({kept});
  SnapshotHandle first = register_snapshot(handle, InventoryBuilder().tile(kept).build());
  SnapshotHandle second = register_snapshot(handle, InventoryBuilder().tile(kept).raster(other, true).build());
  DocumentMemoryTotals totals = kPublishedTotals;
  totals.marked_buffer_bytes += 700;  // the tile, marked through the second capture's raster
  totals.marked_plane_bytes += 72;    // the second capture's plane records
  totals.extra_buffer_bytes = 700;    // the MissingTiles record of 0 bytes adds nothing
  EXPECT_EQ(handle.memory->totals(), totals);
  // No owner report was ever given: the extra bytes are not charged on their own.
  EXPECT_EQ(handle.memory->marked_owner().grant(), 1100u + 700 + 72);
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 772u);
}

TEST(DocumentMemory, ARegistrationOutlivingItsRecordIsIgnoredOnRelease) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  std::shared_ptr<const SnapshotRegistration> registration;
  {
    DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
    SnapshotHandle capture = register_snapshot(handle, InventoryBuilder().object_bytes(10, 0).build());
    registration = capture.registration;
  }
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);
  registration.reset();
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB);
}

TEST(DocumentMemory, PublicationTakesOverTheReservationAndCapturesWithTheirOwnAreLeftOut) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  auto reserved = reserve_memory(budget, 1 * MiB);
  DocumentMemoryHandle handle = new_document_memory(budget, reserved);
  Drawing drawing;
  publish_snapshot(handle, drawing.inventory().build());
  EXPECT_EQ(handle.reservation, nullptr);
  EXPECT_FALSE(reserved->attached()) << "the reservation's bytes became the owners' figures";
  EXPECT_EQ(reserved->bytes(), 0u);
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB - 1872);

  // A capture taken while the drawing holds a reservation of its own is held by it.
  handle.reservation = reserve_memory(budget, 2 * MiB);
  SnapshotHandle capture =
      register_snapshot(handle, InventoryBuilder().tile(testing::resident_tile(700)).object_bytes(50, 0).build());
  EXPECT_EQ(capture.reservation, handle.reservation);
  EXPECT_EQ(handle.memory->totals(), kPublishedTotals);
  EXPECT_EQ(budget_status(*budget).free_bytes, 1024 * MiB - 1872 - 2 * MiB);
}

TEST(DocumentMemory, ChargesSaturate) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
  publish_snapshot(handle, InventoryBuilder().tile(testing::resident_tile(1000), true).object_bytes(kMax, kMax).build());
  EXPECT_EQ(handle.memory->marked_owner().grant(), kMax);
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 0u);
  EXPECT_EQ(budget_status(*budget).free_bytes, 0u);
}

// An attached object whose first report waits until the test lets it go on.
class GateAttachment final : public RasterAttachment {
 public:
  void report_memory(const AttachedBufferReport& report) const override {
    if (!first_done_.exchange(true)) {
      entered_.count_down();
      released_.wait();
    }
    report(1, 10);
  }
  void wait_until_entered() const { entered_.wait(); }
  void release() const { released_.count_down(); }

 private:
  mutable std::atomic<bool> first_done_{false};
  mutable std::latch entered_{1};
  mutable std::latch released_{1};
};

TEST(DocumentMemory, AnOlderRecountFinishingLastKeepsTheNewerTotals) {
  auto budget = testing::budget_with_limit(1024 * MiB);
  DocumentMemoryHandle handle = new_document_memory(budget, nullptr);
  publish_snapshot(handle, InventoryBuilder().object_bytes(10, 0).build());

  auto gate = std::make_shared<const GateAttachment>();
  NewRaster raster = testing::raster_with_slots({});
  raster.linked_state->attach(gate);
  DocumentMemoryHandle capture_side{handle.memory, nullptr};
  std::optional<SnapshotHandle> snapshot;
  std::thread capture([&] { snapshot = register_snapshot(capture_side, InventoryBuilder().raster(raster).build()); });
  gate->wait_until_entered();

  // This publication starts later and finishes first: 1000 object bytes, the capture's 72
  // bytes of plane records and its attached 10 bytes, all unmarked.
  publish_snapshot(handle, InventoryBuilder().object_bytes(1000, 0).build());
  const DocumentMemoryTotals newer = {
      .unmarked_buffer_bytes = 10, .unmarked_plane_bytes = 1072, .extra_buffer_bytes = 10};
  EXPECT_EQ(handle.memory->totals(), newer);
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 1082u);

  // The capture's recount, started on the first publication, finishes now; its totals
  // (10 + 72 plane bytes) are older and do not replace the newer ones.
  gate->release();
  capture.join();
  EXPECT_EQ(handle.memory->totals(), newer);
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 1082u);

  snapshot.reset();
  EXPECT_EQ(handle.memory->totals(), (DocumentMemoryTotals{.unmarked_plane_bytes = 1000}));
  EXPECT_EQ(handle.memory->unmarked_owner().grant(), 1000u);
}

}  // namespace
}  // namespace quib::document_memory_test
