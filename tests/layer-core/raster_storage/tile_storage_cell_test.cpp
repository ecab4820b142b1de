/*
 * Tests TileStorageCell, which holds a tile's bytes either resident in a shared buffer or backed
 * by a package entry, and the failure records kept by cells and backings. Resident cells give an
 * owned range and a resident view, both checked against the buffer's bounds. Once a failure is
 * recorded, tile_owned_bytes returns it from then on. Backed cells share failures through a common
 * BackingFailureRecord. OnceCell, which keeps the first value set, is tested last.
 */
#include "layer-core/raster_storage/tile_storage_cell.h"

#include <gtest/gtest.h>

namespace quib::tile_storage_cell_test {
namespace {

SharedBytes bytes_of(std::size_t count, std::uint8_t value = 9) {
  // The buffer is a shared const vector, so cells and ranges can hold it together.
  return std::make_shared<const std::vector<std::uint8_t>>(count, value);
}

std::shared_ptr<const TileStorageCell> backed_cell(std::shared_ptr<BackingFailureRecord> backing) {
  // Every cell made from the same record shares it, which the backing test relies on; the entry is
  // empty and the third member is null.
  return std::make_shared<const TileStorageCell>(
      BackedStorage{std::move(backing), std::make_shared<const PackageTileEntry>(), nullptr}, 100);
}

TEST(TileStorageCell, OwnedRangeCoversTheStoredBytesOfALongerBuffer) {
  SharedBytes buffer = bytes_of(100);
  // 60 of the 100 bytes are stored; the rest is unused space in the buffer.
  TileStorageCell cell(ResidentStorage{buffer}, 60);
  OwnedByteRange range = tile_owned_bytes(cell).value();
  EXPECT_EQ(range.buffer, buffer);
  EXPECT_EQ(range.start, 0u);
  EXPECT_EQ(range.end, 60u);
  // A range over its own buffer needs no separate holder.
  EXPECT_EQ(range.holder, nullptr);
  EXPECT_EQ(range.bytes().data(), buffer->data());
  EXPECT_EQ(tile_stored_len(cell), 60u);
  // The resident view spans the whole buffer, not only the stored bytes.
  auto resident = tile_resident_bytes(cell);
  ASSERT_TRUE(resident);
  EXPECT_EQ(resident->data(), buffer->data());
  EXPECT_EQ(resident->size(), 100u);
}

TEST(TileStorageCell, StoredLengthBeyondTheBufferIsRefused) {
  // Eleven stored bytes over a 10-byte buffer would make the range end past the buffer.
  TileStorageCell cell(ResidentStorage{bytes_of(10)}, 11);
  EXPECT_EQ(tile_owned_bytes(cell).error(), "Invalid owned byte range");
}

TEST(TileStorageCell, ResidentCellOfAWholeBlock) {
  // Without an offset or length, the whole 37-byte buffer is stored, and the cell has no package
  // entry, checksum or digest.
  auto cell = new_resident_tile_cell(bytes_of(37));
  EXPECT_EQ(cell->stored_len(), 37u);
  EXPECT_EQ(tile_owned_bytes(*cell).value().end, 37u);
  EXPECT_EQ(cell->package_entry(), nullptr);
  EXPECT_EQ(cell->integrity.checksum.get(), nullptr);
  EXPECT_EQ(cell->integrity.digest.get(), nullptr);
}

TEST(TileStorageCell, CarvedCellIsItsPartOfASharedBuffer) {
  SharedBytes buffer = bytes_of(100);
  // Offset 30 and length 50 give the range 30 to 80 of the 100-byte buffer.
  auto cell = new_resident_tile_cell(buffer, 30, 50);
  EXPECT_EQ(cell->stored_len(), 50u);
  OwnedByteRange range = tile_owned_bytes(*cell).value();
  EXPECT_EQ(range.buffer, buffer);
  EXPECT_EQ(range.start, 30u);
  EXPECT_EQ(range.end, 80u);
  // Only the tile's part counts as its resident bytes, not the blocks around it.
  auto resident = tile_resident_bytes(*cell);
  ASSERT_TRUE(resident);
  EXPECT_EQ(resident->data(), buffer->data() + 30);
  EXPECT_EQ(resident->size(), 50u);
}

TEST(TileStorageCell, PartsBeyondTheBufferAreRefused) {
  struct Case {
    std::uint64_t offset, length;
  };
  // Each part leaves the 100-byte buffer. 101 starts past it, and 60 + 41 = 101 ends past it. 1 +
  // UINT64_MAX and UINT64_MAX + 2 wrap to 0 and 1 in 64 bits, and they are still refused, so a
  // wrapped end below 100 does not pass.
  for (Case part : {Case{101, 0}, Case{60, 41}, Case{1, UINT64_MAX}, Case{UINT64_MAX, 2}}) {
    TileStorageCell cell(ResidentStorage(bytes_of(100), part.offset, part.length), part.length);
    EXPECT_EQ(tile_owned_bytes(cell).error(), "Invalid owned byte range") << part.offset << "+" << part.length;
    EXPECT_EQ(tile_resident_bytes(cell), std::nullopt);
  }
}

TEST(TileStorageCell, FirstRecordedFailureStays) {
  TileStorageCell cell(ResidentStorage{bytes_of(10)}, 10);
  EXPECT_EQ(tile_storage_failure(cell), std::nullopt);
  EXPECT_EQ(record_tile_failure(cell, "first"), "first");
  // A second record returns the first failure and leaves it in place.
  EXPECT_EQ(record_tile_failure(cell, "second"), "first");
  EXPECT_EQ(tile_storage_failure(cell), "first");
  // The bytes are still there, but the tile never recovers.
  EXPECT_EQ(tile_owned_bytes(cell).error(), "first");
}

TEST(TileStorageCell, BackedCellsShareFailuresWithTheirBacking) {
  auto backing = std::make_shared<BackingFailureRecord>();
  auto first = backed_cell(backing);
  auto second = backed_cell(backing);
  // A backed cell has no resident bytes, so its stored length reads 0 and it has no resident view.
  EXPECT_EQ(tile_stored_len(*first), 0u);
  EXPECT_EQ(tile_resident_bytes(*first), std::nullopt);
  EXPECT_EQ(tile_storage_failure(*second), std::nullopt);
  EXPECT_EQ(record_tile_failure(*first, "Package tile is malformed"), "Package tile is malformed");
  // The other tile of the same package now reports the backing's failure without a read.
  EXPECT_EQ(tile_storage_failure(*second), "Package tile is malformed");
  EXPECT_EQ(tile_owned_bytes(*second).error(), "Package tile is malformed");
}

TEST(BackingFailureRecord, FirstFailureWinsAndTheMemoryLimitIsNeverRecorded) {
  BackingFailureRecord record;
  // The memory-limit text is handed back but not kept, so backing_failure stays empty and a later
  // failure can still be recorded.
  EXPECT_EQ(record_backing_failure(record, "The drawing exceeds the memory limit"),
            "The drawing exceeds the memory limit");
  EXPECT_EQ(backing_failure(record), std::nullopt);
  EXPECT_EQ(record_backing_failure(record, "Opaque resource checksum failed"),
            "Opaque resource checksum failed");
  EXPECT_EQ(record_backing_failure(record, "Package tile is malformed"),
            "Opaque resource checksum failed");
  EXPECT_EQ(record_backing_failure(record, "The drawing exceeds the memory limit"),
            "Opaque resource checksum failed");
  EXPECT_EQ(backing_failure(record), "Opaque resource checksum failed");
}

TEST(OnceCell, KeepsTheFirstValue) {
  OnceCell<std::string> cell;
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_EQ(cell.set("a"), "a");
  EXPECT_EQ(cell.set("b"), "a");
  // try_set reports whether it stored the value, while set returns whatever value is stored.
  EXPECT_FALSE(cell.try_set("c"));
  EXPECT_EQ(*cell.get(), "a");
  OnceCell<int> other;
  EXPECT_TRUE(other.try_set(3));
  EXPECT_EQ(*other.get(), 3);
}

}  // namespace
}  // namespace quib::tile_storage_cell_test
