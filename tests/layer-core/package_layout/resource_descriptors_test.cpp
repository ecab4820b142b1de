/*
 * Tests how a package inventory becomes pack segments and descriptors, and how extend_pack
 * combines block lengths and CRC-32 values into one pack total. write_resource_descriptors orders
 * resources by identity and gives each a contiguous offset in data/tiles-1.bin. It stores bytes a
 * second time only when they differ or their descriptions differ, and gives compressed forms a
 * "decoded_bytes" length. The estimate functions fill lengths and offsets with the largest 64-bit
 * value and the CRC with ffffffff. The preserved estimate keeps a record's own length and CRC.
 */
#include "layer-core/package_layout/resource_descriptors.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_resources/resource_integrity_values.h"
#include "layer-core/package_resources/resource_registration.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::resource_descriptors_test {
namespace {

using test::crc32_of;
using test::patterned_bytes;
using test::resident_tile;

// Goes through the package writer, so expected strings follow its key order and number forms.
std::string text_of(const PackageJson& value) {
  std::vector<std::uint8_t> text = write_package_json(value);
  return std::string(text.begin(), text.end());
}

// Identities that differ in their last byte. The descriptors show id(1) as hex ending in 01, and
// the pack orders them 1, 2, 3.
AuthoredIdentity id(std::uint8_t last) {
  AuthoredIdentity identity;
  identity.bytes[15] = last;
  return identity;
}

// Eight lowercase hex digits, zero-padded, the form of the "crc32" member; for example 0xABCD
// becomes "0000abcd".
std::string hex8(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", crc);
  return text;
}

std::vector<std::uint8_t> concatenated(std::initializer_list<const std::vector<std::uint8_t>*> parts) {
  std::vector<std::uint8_t> all;
  for (const auto* part : parts) all.insert(all.end(), part->begin(), part->end());
  return all;
}

// Defaults to the ICC type, empty object data and the raw encoding. The content keeps the given
// identity, so a test controls the pack order through its ids.
ImmutableResource byte_resource(AuthoredIdentity identity, std::vector<std::uint8_t> bytes,
                                std::string type = "quib.icc/1",
                                PackageJson data = PackageJson::object()) {
  ContentRef content = byte_content_with_identity(identity, test::shared_bytes(std::move(bytes)));
  return {bytes_owner(content.content), identity, std::move(data), std::move(type), "raw"};
}

ImmutableResource tile_resource(const std::shared_ptr<const RasterTile>& tile) {
  return {tile_owner(tile), tile->uuid, PackageJson::object(), "quib.raster-tile/1",
          "quib.lz4-tile/1"};
}

// Every registration is expected to succeed. A failure is recorded, but the inventory is still
// returned.
PackageInventory inventory_of(std::vector<ImmutableResource> resources) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  for (ImmutableResource& resource : resources)
    EXPECT_TRUE(register_immutable_resource(inventory, std::move(resource)));
  return inventory;
}

// Offsets are decimal strings, not JSON numbers.
std::string offset_of(const PackSegment& segment) {
  return *segment.descriptor.find("location")->find("offset")->if_string();
}

// On failure it records the error and returns an empty layout, so later size assertions fail
// cleanly.
PackLayout written(const PackageInventory& inventory) {
  CancelFlag cancel;
  Result<PackLayout> pack = write_resource_descriptors(inventory, cancel);
  EXPECT_TRUE(pack) << pack.error();
  return pack ? std::move(*pack) : PackLayout{};
}

// Gives "written" on success; otherwise gives the error text, for comparing with expected
// refusals.
std::string write_error(const PackageInventory& inventory, const CancelFlag& cancel = {}) {
  Result<PackLayout> pack = write_resource_descriptors(inventory, cancel);
  return pack ? "written" : pack.error();
}

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// CRC values are Python's zlib.crc32.
TEST(ResourceDescriptors, PackExtensionCombinesTheChecksumsOfTheBytesInOrder) {
  PackLayout pack;
  // Lengths add (2 + 0 + 3 = 5). The zero-length block leaves the CRC as it was, and the final CRC
  // is that of the five bytes in order.
  ASSERT_TRUE(extend_pack(pack, 2, 0x9e83486d));  // "ab"
  ASSERT_TRUE(extend_pack(pack, 0, 0));           // nothing
  ASSERT_TRUE(extend_pack(pack, 3, 0x8999971f));  // "cde"
  EXPECT_EQ(pack.length, 5u);
  EXPECT_EQ(pack.crc32, 0x8587d865u);  // "abcde"
}

// The pack's CRC-32 combined from its blocks' CRC-32 values equals zlib's straight over the
// blocks one after another.
TEST(ResourceDescriptors, PackChecksumCombinedFromBlocksEqualsAStraightOne) {
  std::mt19937 generator(11);
  auto block = [&generator](std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
    return bytes;
  };
  // The layouts cover no blocks, zero-length blocks, and blocks above 65536 bytes placed among
  // small ones.
  const std::vector<std::vector<std::size_t>> layouts = {
      {}, {0}, {70000}, {0, 5, 0}, {1, 0, 196608, 3, 0, 65536, 131072, 7},
  };
  for (const std::vector<std::size_t>& lengths : layouts) {
    SCOPED_TRACE(::testing::PrintToString(lengths));
    PackLayout pack;
    std::vector<std::uint8_t> member;
    for (std::size_t length : lengths) {
      std::vector<std::uint8_t> bytes = block(length);
      ASSERT_TRUE(extend_pack(pack, bytes.size(), crc32_of(bytes)));
      member.insert(member.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(pack.length, member.size());
    // zlib's CRC started from 0 over the blocks joined together must equal the combined value.
    EXPECT_EQ(pack.crc32, crc32_z(0, member.data(), member.size()));
  }
}

TEST(ResourceDescriptors, PackExtensionBeyond64BitsLeavesThePackUnchanged) {
  PackLayout pack;
  ASSERT_TRUE(extend_pack(pack, 2, 0x9e83486d));
  // 2 + (kMax - 1) would be kMax + 1. The call is refused, and the length and CRC keep their
  // earlier values.
  EXPECT_FALSE(extend_pack(pack, kMax - 1, 0x1234));
  EXPECT_EQ(pack.length, 2u);
  EXPECT_EQ(pack.crc32, 0x9e83486du);
  // The largest length that still fits, longer than zlib's signed lengths reach.
  ASSERT_TRUE(extend_pack(pack, kMax - 2, 0x1234));
  EXPECT_EQ(pack.length, kMax);
}

TEST(ResourceDescriptors, LocationNamesTheTilePack) {
  EXPECT_TRUE(package_json_eq(
      pack_location("17"), PackageJson::object({{"offset", PackageJson::text("17")},
                                                {"pack", PackageJson::text("data/tiles-1.bin")}})));
}

// With no resources the writer succeeds with length 0 and CRC 0, even though cancel is already
// set.
TEST(ResourceDescriptors, EmptyInventoryGivesAnEmptyPackEvenWhenCancelled) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  CancelFlag cancel;
  cancel.set();
  Result<PackLayout> pack = write_resource_descriptors(inventory, cancel);
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_TRUE(pack->segments.empty());
  EXPECT_EQ(pack->length, 0u);
  EXPECT_EQ(pack->crc32, 0u);
}

TEST(ResourceDescriptors, Refusals) {
  // The first argument true gives a worker transfer inventory, which the writer refuses.
  PackageInventory transfer = new_package_inventory(true, RecordContext::Private);
  EXPECT_EQ(write_error(transfer), "Worker transfer inventory cannot be written as a package");

  PackageInventory one = inventory_of({byte_resource(id(1), patterned_bytes(10, 1))});
  CancelFlag cancel;
  cancel.set();
  // The same cancel flag that an empty inventory ignores stops a non-empty one.
  EXPECT_EQ(write_error(one, cancel), "Package operation cancelled");

  // Compressible bytes whose data is no object cannot take "decoded_bytes".
  PackageInventory listed = inventory_of(
      {byte_resource(id(1), std::vector<std::uint8_t>(4096, 0), "quib.icc/1", PackageJson::array())});
  EXPECT_EQ(write_error(listed), "Invalid resource descriptor");

  // The chunk has a stored form but no encoded_length, which
  // CompressedVectorChunkTakesItsEncodedLength sets to 900. Without it the decoded length is
  // missing.
  auto chunk = std::make_shared<VectorChunk>();
  chunk->stored_form.set({test::shared_bytes({1, 2, 3}), true});
  PackageInventory unmeasured = inventory_of({{vector_chunk_owner(chunk), id(1),
                                               PackageJson::object(), "quib.vector-items/1",
                                               "quib.vector-records/1"}});
  EXPECT_EQ(write_error(unmeasured), "Missing vector chunk length");
}

TEST(ResourceDescriptors, PackFollowsIdentityOrderWithContiguousOffsets) {
  std::vector<std::uint8_t> first = patterned_bytes(50, 1);
  std::vector<std::uint8_t> second = patterned_bytes(70, 2);
  std::vector<std::uint8_t> third = patterned_bytes(100, 3);
  // Registered as 3, 1, 2 but written as 1, 2, 3. The offsets run 0, 0 + 50 = 50, 50 + 70 = 120,
  // and the pack length is 120 + 100 = 220.
  PackLayout pack = written(inventory_of({byte_resource(id(3), third),
                                          byte_resource(id(1), first),
                                          byte_resource(id(2), second, "quib.photo-metadata/1",
                                                        PackageJson::object({{"kind", PackageJson::text("exif")}}))}));
  ASSERT_EQ(pack.segments.size(), 3u);
  // Lengths and offsets are decimal strings and the CRC is eight hex digits. Data and type come
  // from the resource, and the location names the tile pack.
  EXPECT_EQ(text_of(pack.segments[0].descriptor),
            R"({"bytes":"50","crc32":")" + hex8(crc32_of(first)) +
                R"(","data":{},"encoding":"raw","id":"00000000000000000000000000000001",)"
                R"("location":{"offset":"0","pack":"data/tiles-1.bin"},"type":"quib.icc/1"})");
  EXPECT_EQ(text_of(*pack.segments[1].descriptor.find("data")), R"({"kind":"exif"})");
  const char* offsets[] = {"0", "50", "120"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(pack.segments[i].identity, id(static_cast<std::uint8_t>(i + 1)));
    EXPECT_EQ(offset_of(pack.segments[i]), offsets[i]);
    // No bytes repeat, so every segment is stored.
    EXPECT_TRUE(pack.segments[i].stored);
  }
  EXPECT_EQ(pack.length, 220u);
  EXPECT_EQ(pack.crc32, crc32_of(concatenated({&first, &second, &third})));
}

TEST(ResourceDescriptors, TilesSharingACellAreStoredOnce) {
  std::vector<std::uint8_t> block = patterned_bytes(300, 4);
  auto tile = resident_tile(block);
  tile->uuid = id(1);
  auto alias = std::make_shared<RasterTile>();
  alias->uuid = id(2);
  // The alias shares the tile's storage. Its segment is not stored and points at offset 0, yet its
  // descriptor keeps its own id. The pack holds the 300 bytes once.
  alias->storage = tile->storage;
  PackLayout pack = written(inventory_of({tile_resource(tile), tile_resource(alias)}));
  ASSERT_EQ(pack.segments.size(), 2u);
  EXPECT_TRUE(pack.segments[0].stored);
  EXPECT_FALSE(pack.segments[1].stored);
  EXPECT_EQ(offset_of(pack.segments[1]), "0");
  EXPECT_EQ(*pack.segments[1].descriptor.find("id")->if_string(), id(2).hex());
  EXPECT_EQ(pack.length, block.size());
  EXPECT_EQ(pack.crc32, crc32_of(block));
}

TEST(ResourceDescriptors, EqualBytesMergeOnlyUnderEqualDescriptions) {
  std::vector<std::uint8_t> profile = patterned_bytes(64, 5);
  PackageJson exif = PackageJson::object({{"kind", PackageJson::text("exif")}});
  PackLayout pack = written(inventory_of({
      byte_resource(id(1), profile),
      byte_resource(id(2), profile),  // another content with the same bytes: merged
      byte_resource(id(3), profile, "quib.photo-metadata/1", exif),
      byte_resource(id(4), profile, "quib.icc/1",
                    PackageJson::object({{"note", PackageJson::unsigned_integer(1)}})),
  }));
  ASSERT_EQ(pack.segments.size(), 4u);
  // id 2 matches id 1 in bytes, type and data, so it reuses offset 0. id 3 differs in type and
  // data, and id 4 in data only, so each is stored at 64 and 128. The length is 3 × 64 = 192.
  bool stored[] = {true, false, true, true};
  const char* offsets[] = {"0", "0", "64", "128"};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pack.segments[i].stored, stored[i]);
    EXPECT_EQ(offset_of(pack.segments[i]), offsets[i]);
  }
  EXPECT_EQ(pack.length, 192u);
}

// Two different 8-byte blocks whose CRC-32 is 0x0000abcd (forced with Python's zlib.crc32).
const std::vector<std::uint8_t> kCrcTwinA{0x01, 0x02, 0x03, 0x04, 0x01, 0xbc, 0xdd, 0x8a};
const std::vector<std::uint8_t> kCrcTwinB{0x09, 0x09, 0x09, 0x09, 0x38, 0xef, 0x62, 0xc7};

TEST(ResourceDescriptors, SameLengthAndChecksumButOtherBytesAreBothStored) {
  // Equal length and CRC are not enough to merge. B differs in its bytes, so it is stored at
  // offset 8. The third resource repeats A exactly and reuses offset 0. The pack CRC covers A then
  // B.
  PackLayout pack = written(inventory_of({byte_resource(id(1), kCrcTwinA), byte_resource(id(2), kCrcTwinB),
                                          byte_resource(id(3), kCrcTwinA)}));
  ASSERT_EQ(pack.segments.size(), 3u);
  EXPECT_EQ(*pack.segments[0].descriptor.find("crc32")->if_string(), "0000abcd");
  EXPECT_TRUE(pack.segments[1].stored);
  EXPECT_EQ(offset_of(pack.segments[1]), "8");
  EXPECT_FALSE(pack.segments[2].stored);
  EXPECT_EQ(offset_of(pack.segments[2]), "0");
  EXPECT_EQ(pack.crc32, crc32_of(concatenated({&kCrcTwinA, &kCrcTwinB})));
}

TEST(ResourceDescriptors, CompressedBytesCarryTheirDecodedLength) {
  std::vector<std::uint8_t> zeros(3144, 0);
  ImmutableResource profile = byte_resource(id(1), zeros);
  // The owner is copied before the resource is moved into the inventory, so its stored form can
  // still be read afterwards.
  ResourceOwner owner = profile.owner;
  PackLayout pack = written(inventory_of({std::move(profile)}));
  ASSERT_EQ(pack.segments.size(), 1u);
  ContentStoredForm stored = resource_stored_bytes(owner).value();
  ASSERT_TRUE(stored.compressed);
  EXPECT_LT(stored.bytes->size(), zeros.size());
  // "bytes" and "crc32" describe the compressed form that is written. data gains
  // "decoded_bytes":"3144" for the original length, and the encoding changes from raw to
  // quib.lz4-bytes/1.
  EXPECT_EQ(text_of(pack.segments[0].descriptor),
            R"({"bytes":")" + std::to_string(stored.bytes->size()) + R"(","crc32":")" +
                hex8(crc32_of(*stored.bytes)) +
                R"(","data":{"decoded_bytes":"3144"},"encoding":"quib.lz4-bytes/1",)"
                R"("id":"00000000000000000000000000000001",)"
                R"("location":{"offset":"0","pack":"data/tiles-1.bin"},"type":"quib.icc/1"})");
  EXPECT_EQ(pack.length, stored.bytes->size());
}

TEST(ResourceDescriptors, CompressedVectorChunkTakesItsEncodedLength) {
  auto chunk = std::make_shared<VectorChunk>();
  // decoded_bytes is taken from encoded_length (900), not from the 3 stored bytes. It joins the
  // existing "records" member in key order.
  chunk->encoded_length.set(900);
  chunk->stored_form.set({test::shared_bytes({1, 2, 3}), true});
  PackLayout pack = written(inventory_of({{vector_chunk_owner(chunk), id(1),
                                           PackageJson::object({{"records", PackageJson::unsigned_integer(2)}}),
                                           "quib.vector-items/1", "quib.vector-records/1"}}));
  ASSERT_EQ(pack.segments.size(), 1u);
  EXPECT_EQ(text_of(*pack.segments[0].descriptor.find("data")),
            R"({"decoded_bytes":"900","records":2})");
  EXPECT_EQ(*pack.segments[0].descriptor.find("encoding")->if_string(), "quib.lz4-bytes/1");
}

TEST(ResourceDescriptors, WorstCaseByOwner) {
  auto tile = resident_tile(patterned_bytes(16, 6));
  tile->uuid = id(3);
  ContentRef shader = byte_content_with_identity(id(1), test::shared_text("fn main() {}"));
  auto chunk = std::make_shared<VectorChunk>();
  PackageInventory inventory = inventory_of({
      tile_resource(tile),
      {shader_owner(shader.content), id(1), PackageJson::object(), "quib.wgsl/1", "utf8"},
      {vector_chunk_owner(chunk), id(2), PackageJson::object({{"records", PackageJson::unsigned_integer(0)}}),
       "quib.vector-items/1", "quib.vector-records/1"},
  });
  std::vector<PackageJson> descriptors;
  // Descriptors come out in identity order: shader (id 1), chunk (id 2), tile (id 3). Every length
  // and offset is 18446744073709551615, the largest 64-bit value.
  estimate_resource_descriptors(inventory.resources, descriptors);
  ASSERT_EQ(descriptors.size(), 3u);
  const std::string largest = "18446744073709551615";
  // The shader's utf8 encoding is replaced by quib.lz4-bytes/1, and its data gains the largest
  // "decoded_bytes".
  EXPECT_EQ(text_of(descriptors[0]),
            R"({"bytes":")" + largest + R"(","crc32":"ffffffff","data":{"decoded_bytes":")" + largest +
                R"("},"encoding":"quib.lz4-bytes/1","id":"00000000000000000000000000000001",)"
                R"("location":{"offset":")" + largest + R"(","pack":"data/tiles-1.bin"},"type":"quib.wgsl/1"})");
  // The empty chunk's data keeps only "records", with no "decoded_bytes".
  EXPECT_EQ(text_of(*descriptors[1].find("data")), R"({"records":0})");
  EXPECT_EQ(text_of(*descriptors[2].find("data")), "{}");
  EXPECT_EQ(*descriptors[2].find("encoding")->if_string(), "quib.lz4-bytes/1");
}

// Preserved records keep their own length and CRC, but take the largest offset. Extra members are
// merged: "note" survives, while "location" is overwritten by the pack location.
TEST(ResourceDescriptors, PreservedWorstCaseAtTheLargestOffsetInOrder) {
  auto first = std::make_shared<PreservedResource>();
  first->identity = id(9);
  first->type = "quib.icc/1";
  first->data = PackageJson::object();
  first->encoding = "raw";
  first->extra = PackageJson::object({{"note", PackageJson::text("kept")},
                                      {"location", PackageJson::text("replaced")}});
  first->length = 3144;
  first->crc32 = 0xABCD;
  // A copy of first with another id and no extras. It still follows first in the output, though
  // its id sorts lower.
  auto second = std::make_shared<PreservedResource>(*first);
  second->identity = id(1);
  second->extra = PackageJson::object();
  std::vector<std::shared_ptr<const PreservedResource>> run{first, second};
  // The estimate appends after existing entries, so index 0 keeps "earlier" and the run fills
  // indexes 1 and 2 in run order.
  std::vector<PackageJson> descriptors{PackageJson::text("earlier")};
  estimate_preserved_descriptors(run, descriptors);
  ASSERT_EQ(descriptors.size(), 3u);
  EXPECT_EQ(text_of(descriptors[1]),
            R"({"bytes":"3144","crc32":"0000abcd","data":{},"encoding":"raw",)"
            R"("id":"00000000000000000000000000000009",)"
            R"("location":{"offset":"18446744073709551615","pack":"data/tiles-1.bin"},)"
            R"("note":"kept","type":"quib.icc/1"})");
  EXPECT_EQ(*descriptors[2].find("id")->if_string(), "00000000000000000000000000000001");
}

}  // namespace
}  // namespace quib::resource_descriptors_test
