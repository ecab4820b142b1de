/*
 * Tests tile_transfer_digest, guard_worker_transfer and tile comparison through the installed key
 * guard. The digest tests compare hex text against fixed SHA-256 values of canonical record texts,
 * and check the error for each descriptor with no tile form. A transfer key combines a digest of
 * the stored layout with the entry's own range offset and identity. Equal layouts therefore share
 * a digest but not a key. Once made, the key is stored on the entry and returned as-is. Package
 * tiles with unset compare keys are compared through that guard, so entries not yet normalised
 * give tiles that never compare equal.
 */
#include "layer-core/tile_io/tile_transfer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster_storage/tile_storage_cell.h"
#include "layer-core/raster_storage/transfer_key_guard.h"

namespace quib::tile_transfer_test {
namespace {

// Writes two lower-case hex digits per byte, high nibble first, so digests compare as the text in
// the tables.
std::string hex(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Field order is kind, encoding, alpha, channel count, then bit depth, fixed at 8.
PixelDescriptor unsigned8(std::uint8_t channels, AlphaMode alpha, SampleEncoding encoding) {
  return {SampleKind::Unsigned, encoding, alpha, channels, 8};
}

// The expected digests are SHA-256 values computed with Python's hashlib over the exact
// canonical texts in the comments, so a match also proves the text byte for byte.
TEST(TileTransferDigest, IsTheDigestOfTheCanonicalRecordText) {
  struct Case {
    RasterTileRecord record;
    const char* expected;
  } cases[] = {
      // {"bytes":"1234","crc32":"0000abcd","data":{"alpha":"straight","channels":"rgba",
      // "depth":"u8","transfer":"profile"},"encoding":"quib.lz4-tile/1","type":"quib.raster-tile/1"}
      {{1234, 0x0000ABCD, unsigned8(4, AlphaMode::Straight, SampleEncoding::Profile)},
       "a49008a456ac847c0397a8b0757f59810c9e23e05ffb665cb29127a7cedc6c33"},
      // {"bytes":"0","crc32":"ffffffff","data":{"alpha":"none","channels":"coverage",
      // "depth":"u8","transfer":"linear"},"encoding":"quib.lz4-tile/1","type":"quib.raster-tile/1"}
      {{0, 0xFFFFFFFF, unsigned8(1, AlphaMode::None, SampleEncoding::Linear)},
       "53c49eb4ca7c17f8e417c6caa15f3ac29e7ad9d36bf727b28e9d83eb5c037e96"},
      // The same with "channels":"gray" and "transfer":"profile".
      {{0, 0xFFFFFFFF, unsigned8(1, AlphaMode::None, SampleEncoding::Profile)},
       "6bf28ef44728d846451a8c581ae1aa347bce62b80a8c4afa67b38dde257f04f2"},
  };
  for (const Case& c : cases) {
    Result<Sha256Digest> digest = tile_transfer_digest(c.record);
    ASSERT_TRUE(digest) << digest.error();
    // The hex text must match the expected digest exactly.
    EXPECT_EQ(hex(*digest), c.expected);
  }
}

TEST(TileTransferDigest, DescriptorsWithoutATileFormAreRefused) {
  struct Case {
    PixelDescriptor descriptor;
    const char* error;
  } cases[] = {
      {unsigned8(3, AlphaMode::None, SampleEncoding::Srgb), "Unsupported raster transfer"},
      {unsigned8(4, AlphaMode::PremultipliedLinear, SampleEncoding::Profile), "Unsupported raster alpha"},
      {{SampleKind::Float, SampleEncoding::Profile, AlphaMode::None, 3, 32}, "Invalid tile descriptor"},
  };
  // Size and crc32 stay fixed, so only the descriptor decides which error comes back.
  for (const Case& c : cases) EXPECT_EQ(tile_transfer_digest({10, 1, c.descriptor}).error(), c.error);
}

// Uses the same stored size, crc32 and descriptor as the first digest case, so every key made from
// it carries that case's digest. Only the range offset and identity byte vary.
std::shared_ptr<PackageTileEntry> normalized_entry(std::uint64_t range_offset, std::uint8_t identity_byte) {
  auto entry = std::make_shared<PackageTileEntry>();
  entry->range_offset = range_offset;
  entry->identity.bytes.fill(identity_byte);
  entry->descriptor = unsigned8(4, AlphaMode::Straight, SampleEncoding::Profile);
  entry->normalized.set(StoredChecksum{1234, 0x0000ABCD});
  return entry;
}

TEST(GuardWorkerTransfer, KeysShareTheDigestOfEqualLayoutsButKeepTheirPlace) {
  TileTransferKey key = guard_worker_transfer(*normalized_entry(4096, 1)).value();
  EXPECT_EQ(key.crc32, 0x0000ABCDu);
  EXPECT_EQ(key.stored_len, 1234u);
  EXPECT_EQ(key.range_offset, 4096u);
  // The digest equals the first case of the digest test, since the layout is the same.
  EXPECT_EQ(hex(key.transfer_digest), "a49008a456ac847c0397a8b0757f59810c9e23e05ffb665cb29127a7cedc6c33");

  TileTransferKey moved = guard_worker_transfer(*normalized_entry(8192, 1)).value();
  TileTransferKey other = guard_worker_transfer(*normalized_entry(4096, 2)).value();
  EXPECT_EQ(moved.transfer_digest, key.transfer_digest);
  EXPECT_EQ(other.transfer_digest, key.transfer_digest);
  // Moving the range, or changing the identity, keeps the digest but yields an unequal key.
  EXPECT_NE(moved, key);
  EXPECT_NE(other, key);
  // The same offset and identity on a fresh entry give an equal key.
  EXPECT_EQ(guard_worker_transfer(*normalized_entry(4096, 1)).value(), key);
}

TEST(GuardWorkerTransfer, TheFirstKeyStays) {
  auto entry = normalized_entry(0, 3);
  TileTransferKey first = guard_worker_transfer(*entry).value();
  // The first key is stored on the entry, and a repeat call returns it.
  EXPECT_EQ(*entry->transfer_key.get(), first);
  EXPECT_EQ(guard_worker_transfer(*entry).value(), first);

  // A key stored first by another thread is answered without looking at the entry again.
  auto raced = std::make_shared<PackageTileEntry>();
  TileTransferKey theirs{7, 8, 9, {}, {}};
  raced->transfer_key.set(theirs);
  // The raced entry has no descriptor or checksum, yet the stored key comes back, so the stored
  // key is consulted before anything else.
  EXPECT_EQ(guard_worker_transfer(*raced).value(), theirs);
}

std::shared_ptr<const RasterTile> package_tile(std::shared_ptr<PackageTileEntry> entry) {
  auto tile = std::make_shared<RasterTile>();
  tile->tile_id = next_raster_tile_id();
  tile->storage = std::make_shared<const TileStorageCell>(
      ResidentStorage{std::make_shared<const std::vector<std::uint8_t>>(1234)}, 1234, std::move(entry));
  tile->compare_key = UnsetTileKey{};
  tile->descriptor = unsigned8(4, AlphaMode::Straight, SampleEncoding::Profile);
  return tile;
}

TEST(GuardWorkerTransfer, PackageTilesCompareByTheirTransferKeys) {
  // Lets tile comparison derive keys from a tile's package entry through guard_worker_transfer.
  install_transfer_key_guard(&guard_worker_transfer);
  auto first = package_tile(normalized_entry(100, 5));
  auto same_place = package_tile(normalized_entry(100, 5));
  auto elsewhere = package_tile(normalized_entry(200, 5));
  EXPECT_TRUE(raster_tile_eq(*first, *same_place));
  // The same offset and identity compare equal; a different offset does not.
  EXPECT_FALSE(raster_tile_eq(*first, *elsewhere));

  // Before normalisation the key cannot be made: it stays unset and the tiles differ.
  auto pending_entry = std::make_shared<PackageTileEntry>();
  pending_entry->descriptor = unsigned8(4, AlphaMode::Straight, SampleEncoding::Profile);
  // Without a normalised checksum no key can be made.
  EXPECT_EQ(guard_worker_transfer(*pending_entry).error(), "Package normalization must finish before transfer");
  auto pending = package_tile(pending_entry);
  EXPECT_EQ(tile_comparison_key(*pending), std::nullopt);
  // Two tiles over the same pending entry still differ, since neither has a key.
  EXPECT_FALSE(raster_tile_eq(*pending, *package_tile(pending_entry)));
  // A failed guard call stores nothing on the entry.
  EXPECT_EQ(pending_entry->transfer_key.get(), nullptr);
}

}  // namespace
}  // namespace quib::tile_transfer_test
