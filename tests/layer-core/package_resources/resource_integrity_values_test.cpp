/*
 * Tests how a resource's stored length, CRC-32 and SHA-256 are found for held bytes, resident and
 * carved tiles, byte contents, vector chunks, package-backed tiles and range resources. Values are
 * computed from the stored bytes in slices, with an optional callback run per slice and the cancel
 * flag tested after each one. A computed value is kept in the owner's integrity cell, so a later
 * request reads the cell and not the bytes. Known values are installed into those cells, and
 * installing a different value over an existing one fails.
 */
#include "layer-core/package_resources/resource_integrity_values.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layer-core/package_resources/stored_form.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/package_resources/test_resources.h"
#include "tests/support/sha256_hex.h"

namespace quib::resource_integrity_values_test {
namespace {

using test::patterned_bytes;
using test::resident_tile;
using test::shared_bytes;

// Message that every cancelled computation returns.
constexpr char kCancelled[] = "Package operation cancelled";

// (i · 31 + 7) mod 256; the expected values below are Python's zlib.crc32 and
// hashlib.sha256 of these bytes.
std::vector<std::uint8_t> counted_bytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // The uint8 cast wraps the value mod 256: for example, i = 9 gives 286, which is stored as 30.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

// 8,388,609 bytes, a length that the callback counts below show is read in two slices by each
// computation.
constexpr std::size_t kTwoSlices = 8'388'609;
constexpr std::uint32_t kTwoSlicesCrc = 0xb8b06d65;
constexpr char kTwoSlicesSha256[] = "37ffe721fe437045fa7862bf403ac7dbd7eee9545a7bc1d66898e9507cf84ddf";
constexpr std::uint32_t kThousandCrc = 0x8902161e;
constexpr char kThousandSha256[] = "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179";

// Owner over plain byte content, made through coverage_chunk_owner.
ResourceOwner held_bytes(std::vector<std::uint8_t> bytes) {
  return coverage_chunk_owner(new_byte_content(std::move(bytes)).content);
}

// A tile whose block is 1000 bytes in the middle of a buffer shared with other blocks.
std::shared_ptr<RasterTile> carved_tile(const std::vector<std::uint8_t>& block) {
  // 100 filler bytes before the block and 200 after, so a correct result must read only the
  // block's window.
  std::vector<std::uint8_t> shared(100 + block.size() + 200, 0xEE);
  std::ranges::copy(block, shared.begin() + 100);
  auto tile = resident_tile({});
  // The cell views the shared buffer from offset 100 for the block's length.
  tile->storage = new_resident_tile_cell(shared_bytes(std::move(shared)), 100, block.size());
  return tile;
}

TEST(ResourceIntegrity, ValuesAreThoseOfZlibAndSha256) {
  CancelFlag cancel;
  // The three owners hold the same 1000 bytes in different layouts, so all must give the same
  // length, CRC and digest.
  for (ResourceOwner owner : {held_bytes(counted_bytes(1000)), tile_owner(resident_tile(counted_bytes(1000))),
                              tile_owner(carved_tile(counted_bytes(1000)))}) {
    ResourceChecksumValue checksum = resource_checksum(owner, cancel).value();
    EXPECT_EQ(checksum.checksum, (StoredChecksum{1000, kThousandCrc}));
    // Held bytes and tile blocks are checksummed as they are, with no compressed form.
    EXPECT_FALSE(checksum.compressed);
    EXPECT_EQ(test::lowercase_hex(resource_digest(owner, cancel).value()), kThousandSha256);
  }
  // Empty input gives length 0 and CRC 0.
  EXPECT_EQ(crc32_in_slices({}, cancel).value(), (StoredChecksum{0, 0}));
}

TEST(ResourceIntegrity, AFilledCellIsAnsweredWithoutReadingTheBytes) {
  CancelFlag cancel;
  ResourceOwner owner = held_bytes(counted_bytes(1000));
  // Cells set by hand to values that don't match the bytes come back unchanged, which shows the
  // bytes aren't read.
  owner.content().integrity.checksum.set({5, 0x1234});
  owner.content().integrity.digest.set(Sha256Digest{1});
  EXPECT_EQ(resource_checksum(owner, cancel).value().checksum, (StoredChecksum{5, 0x1234}));
  EXPECT_EQ(resource_digest(owner, cancel).value(), Sha256Digest{1});

  // A computed value is kept: the second request finds the cell filled.
  ResourceOwner fresh = held_bytes(counted_bytes(1000));
  // Resources here start with an empty checksum cell, and the first request fills it.
  StoredChecksum first = resource_checksum(fresh, cancel).value().checksum;
  const StoredChecksum* cell = fresh.content().integrity.checksum.get();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(resource_checksum(fresh, cancel).value().checksum, first);
  // The cell's address is the same after the second call, so the value wasn't computed and
  // installed again.
  EXPECT_EQ(fresh.content().integrity.checksum.get(), cell);
}

TEST(ResourceIntegrity, LargeResourcesGoInSlicesAndACancelLeavesTheCellEmpty) {
  ResourceOwner owner = held_bytes(counted_bytes(kTwoSlices));
  CancelFlag cancel;
  int slices = 0;
  // Sets the flag from inside the first slice's callback.
  auto cancel_after_first = [&] {
    ++slices;
    cancel.set();
  };
  // The flag is seen after the first slice, so only one slice runs. The cell stays empty rather
  // than holding a partial value.
  EXPECT_EQ(resource_checksum(owner, cancel, cancel_after_first).error(), kCancelled);
  EXPECT_EQ(slices, 1);
  EXPECT_EQ(owner.content().integrity.checksum.get(), nullptr);
  // The flag and counter are shared between runs, so each run clears and resets them first.
  cancel.set(false);
  slices = 0;
  EXPECT_EQ(resource_digest(owner, cancel, cancel_after_first).error(), kCancelled);
  EXPECT_EQ(owner.content().integrity.digest.get(), nullptr);

  cancel.set(false);
  slices = 0;
  auto count = [&] { ++slices; };
  EXPECT_EQ(resource_checksum(owner, cancel, count).value().checksum,
            (StoredChecksum{kTwoSlices, kTwoSlicesCrc}));
  // Two slices for the CRC.
  EXPECT_EQ(slices, 2);
  EXPECT_EQ(test::lowercase_hex(resource_digest(owner, cancel, count).value()), kTwoSlicesSha256);
  // Two more slices for the digest bring the shared counter to 4.
  EXPECT_EQ(slices, 4);
}

TEST(ResourceIntegrity, TheFlagIsTestedAfterTheLastSlice) {
  CancelFlag cancel;
  std::vector<std::uint8_t> bytes = counted_bytes(10);
  // Ten bytes fit in one slice, and a flag set during that last slice is still caught.
  EXPECT_EQ(crc32_in_slices(bytes, cancel, [&] { cancel.set(); }).error(), kCancelled);
  // The flag is still set from the line above, so even empty input reports the cancel.
  EXPECT_EQ(crc32_in_slices({}, cancel).error(), kCancelled);
}

TEST(ResourceIntegrity, RangeResourcesUseBoundedReads) {
  // A range owner, even over an empty preserved resource, refuses all three requests with the same
  // error instead of reading.
  ResourceOwner owner = range_owner(std::make_shared<PreservedResource>());
  CancelFlag cancel;
  EXPECT_EQ(resource_stored_bytes(owner).error(), kRangeResourcesUseBoundedReads);
  EXPECT_EQ(resource_checksum(owner, cancel).error(), kRangeResourcesUseBoundedReads);
  EXPECT_EQ(resource_digest(owner, cancel).error(), kRangeResourcesUseBoundedReads);
}

TEST(ResourceIntegrity, ByteContentsAreStoredAsTheirShorterLz4Block) {
  CancelFlag cancel;
  // 4000 repeats of one letter compress, so the stored form becomes the LZ4 block.
  ContentRef text = new_byte_content(std::vector<std::uint8_t>(4000, 'a'));
  ResourceOwner owner = bytes_owner(text.content);
  ResourceChecksumValue checksum = resource_checksum(owner, cancel).value();
  const ContentStoredForm& form = content_stored_form(*text.content);
  EXPECT_TRUE(checksum.compressed);
  EXPECT_TRUE(form.compressed);
  EXPECT_LT(form.bytes->size(), 4000u);
  // The checksum covers the stored, compressed bytes, meaning their length and CRC, not the 4000
  // decoded bytes.
  EXPECT_EQ(checksum.checksum, (StoredChecksum{form.bytes->size(), test::crc32_of(*form.bytes)}));
  // Stored bytes hand out the same shared buffer that the content's stored form caches.
  EXPECT_EQ(resource_stored_bytes(owner).value().bytes, form.bytes);

  // Bytes that LZ4 cannot shorten are stored as they are, the same shared block.
  ContentRef noise = new_byte_content(patterned_bytes(4000, 7));
  const ContentStoredForm& raw = content_stored_form(*noise.content);
  EXPECT_FALSE(raw.compressed);
  // The uncompressed stored form points at the content's own payload buffer.
  EXPECT_EQ(raw.bytes, std::get<SharedBytes>(noise.content->payload()));
  // Empty content isn't marked compressed.
  EXPECT_FALSE(content_stored_form(*new_byte_content(std::vector<std::uint8_t>{}).content).compressed);
}

TEST(ResourceIntegrity, VectorChunksAreStoredAsTheirEncodedRecords) {
  auto chunk = std::make_shared<VectorChunk>();
  chunk->items = std::make_shared<const std::vector<VectorItem>>(300, EmptyVectorItem{});
  CancelFlag cancel;
  // Checksumming a chunk encodes its items and caches both the encoded length and the stored form
  // on the chunk.
  ResourceChecksumValue checksum = resource_checksum(vector_chunk_owner(chunk), cancel).value();
  EXPECT_TRUE(checksum.compressed);
  ASSERT_NE(chunk->encoded_length.get(), nullptr);
  // The encoded length reads 300 for these 300 empty items.
  EXPECT_EQ(*chunk->encoded_length.get(), 300u);
  // The checksum length is that of the cached stored bytes, which are compressed here.
  EXPECT_EQ(checksum.checksum.length, chunk->stored_form.get()->bytes->size());
}

TEST(ResourceIntegrity, ACarvedTileBlockIsHandedOutInPlace) {
  auto tile = carved_tile(counted_bytes(1000));
  ContentStoredForm stored = resource_stored_bytes(tile_owner(tile)).value();
  // stored() starts 100 bytes into the shared buffer, so the block is handed out without copying.
  EXPECT_EQ(stored.stored().data(), stored.bytes->data() + 100);
  EXPECT_EQ(std::vector(stored.stored().begin(), stored.stored().end()), counted_bytes(1000));
  EXPECT_FALSE(stored.compressed);
}

TEST(ResourceIntegrity, TileStorageFailuresComeFirst) {
  auto tile = resident_tile(counted_bytes(10));
  // A failure recorded on the storage cell is returned before any checksum or stored bytes are
  // produced.
  record_tile_failure(*tile->storage, "Raster tile integrity check failed");
  CancelFlag cancel;
  EXPECT_EQ(resource_checksum(tile_owner(tile), cancel).error(), "Raster tile integrity check failed");
  EXPECT_EQ(resource_stored_bytes(tile_owner(tile)).error(), "Raster tile integrity check failed");
}

// A tile read from an earlier package, whose stored length and CRC-32 that package recorded.
std::shared_ptr<RasterTile> backed_tile(std::optional<StoredChecksum> known,
                                        std::shared_ptr<BackingFailureRecord> backing) {
  auto entry = std::make_shared<PackageTileEntry>();
  // When given, the entry's normalized cell carries the length and CRC that the earlier package
  // recorded.
  if (known) entry->normalized.set(*known);
  auto tile = std::make_shared<RasterTile>();
  // The cell has no resident bytes, only the backing failure record and the package entry.
  tile->storage = std::make_shared<const TileStorageCell>(BackedStorage{backing, entry, nullptr}, 100, entry);
  return tile;
}

TEST(ResourceIntegrity, ABackedTileGetsItsKnownValuesInstalledWithoutARead) {
  auto backing = std::make_shared<BackingFailureRecord>();
  auto tile = backed_tile(StoredChecksum{100, 0xABCD}, backing);
  CancelFlag cancel;
  // The entry's recorded values are installed into the tile's cell and returned without a read.
  EXPECT_EQ(resource_checksum(tile_owner(tile), cancel).value().checksum,
            (StoredChecksum{100, 0xABCD}));

  auto conflicting = backed_tile(StoredChecksum{100, 0xABCD}, backing);
  // A CRC already in the cell that differs from the entry's makes the installation fail.
  conflicting->storage->integrity.checksum.set({100, 0xABCE});
  EXPECT_EQ(resource_checksum(tile_owner(conflicting), cancel).error(),
            "Conflicting immutable resource integrity");

  // The first tile's cell is already filled, yet the backing failure is reported, so the backing
  // is checked before the cell is used.
  record_backing_failure(*backing, "Opaque resource checksum failed");
  EXPECT_EQ(resource_checksum(tile_owner(tile), cancel).error(), "Opaque resource checksum failed");
}

TEST(ResourceIntegrity, InstallingTheSameValuesTwiceSucceeds) {
  ResourceIntegrity integrity;
  EXPECT_TRUE(install_resource_integrity(integrity, {7, 9}));
  // Installing an equal value again succeeds.
  EXPECT_TRUE(install_resource_integrity(integrity, {7, 9}));
  EXPECT_EQ(install_resource_integrity(integrity, {7, 8}).error(),
            "Conflicting immutable resource integrity");
  // The conflicting install left the first value in place.
  EXPECT_EQ(*integrity.checksum.get(), (StoredChecksum{7, 9}));
}

}  // namespace
}  // namespace quib::resource_integrity_values_test
