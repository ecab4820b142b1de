/*
 * Checks how carry_opaque_resources brings preserved resources from an earlier package into a pack
 * that already holds authored resources. EarlierPackage builds an in-memory source of five filler
 * bytes followed by blocks, recording each block's offset. preserved describes one block as a raw
 * "quib.icc/1" resource, and authored_pack lays out a pack with one authored resource under id(1).
 * A preserved resource sharing an authored identity is compared, descriptor first and then bytes
 * read from the source, while a new identity is appended as a range segment. The source's read
 * counter shows which path ran.
 */
#include "layer-core/package_save/opaque_resource_carry.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "layer-core/package_layout/resource_descriptors.h"
#include "layer-core/package_resources/resource_registration.h"
#include "tests/layer-core/package_resources/memory_package_source.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::opaque_resource_carry_test {
namespace {

using test::crc32_of;
using test::MemoryPackageSource;
using test::patterned_bytes;

// All bytes are zero except the last, so small numbers give distinct identities.
AuthoredIdentity id(std::uint8_t last) {
  AuthoredIdentity identity;
  identity.bytes[15] = last;
  return identity;
}

// An earlier package whose bytes are `lead` filler bytes followed by the given blocks.
struct EarlierPackage {
  std::shared_ptr<MemoryPackageSource> source;
  std::shared_ptr<const PackageBacking> backing;
  std::vector<std::uint64_t> offsets;
};

EarlierPackage earlier_package(const std::vector<std::vector<std::uint8_t>>& blocks) {
  // The filler makes the first block start at offset 5, so offsets are never zero and must come
  // from the recorded list.
  std::vector<std::uint8_t> bytes(5, 0xEE);
  std::vector<std::uint64_t> offsets;
  for (const auto& block : blocks) {
    offsets.push_back(bytes.size());
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  std::uint64_t length = bytes.size();
  auto source = std::make_shared<MemoryPackageSource>(std::move(bytes));
  return {source, test::backing_over(source, length), offsets};
}

std::shared_ptr<const PreservedResource> preserved(const AuthoredIdentity& identity,
                                                   const EarlierPackage& package, std::size_t block,
                                                   const std::vector<std::uint8_t>& bytes) {
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = identity;
  resource->type = "quib.icc/1";
  resource->data = PackageJson::object();
  resource->encoding = "raw";
  resource->backing = package.backing;
  resource->offset = package.offsets.at(block);
  resource->length = bytes.size();
  resource->crc32 = crc32_of(bytes);
  return resource;
}

// The pack of one raw "quib.icc/1" resource under id(1) holding the bytes.
PackLayout authored_pack(const std::vector<std::uint8_t>& bytes) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  ContentRef content = byte_content_with_identity(id(1), test::shared_bytes(bytes));
  // Registration must succeed for the pack to hold the authored resource, and value() assumes the
  // layout succeeds.
  EXPECT_TRUE(register_immutable_resource(
      inventory, {bytes_owner(content.content), id(1), PackageJson::object(), "quib.icc/1", "raw"}));
  CancelFlag cancel;
  return write_resource_descriptors(inventory, cancel).value();
}

PreservedResourceMap carried(std::initializer_list<std::shared_ptr<const PreservedResource>> list) {
  PreservedResourceMap map;
  for (const auto& resource : list) map.emplace(resource->identity, resource);
  return map;
}

// Success maps to "carried", so every outcome is checked as one string.
std::string carry_error(const PreservedResourceMap& resources, PackLayout& pack,
                        const CancelFlag& cancel = {}) {
  Status status = carry_opaque_resources(resources, pack, cancel);
  return status ? "carried" : status.error();
}

const std::vector<std::uint8_t> kProfile = patterned_bytes(40, 7);

TEST(CarryOpaqueResources, IdenticalAuthoredResourceAddsNothing) {
  EarlierPackage package = earlier_package({kProfile});
  PackLayout pack = authored_pack(kProfile);
  EXPECT_EQ(carry_error(carried({preserved(id(1), package, 0, kProfile)}), pack), "carried");
  EXPECT_EQ(pack.segments.size(), 1u);
  EXPECT_EQ(pack.length, kProfile.size());
  EXPECT_EQ(pack.crc32, crc32_of(kProfile));
  // One read shows the identical bytes were compared, and the pack stays as authored: one segment,
  // with the same length and CRC.
  EXPECT_EQ(package.source->reads, 1);
}

TEST(CarryOpaqueResources, ConflictsWithTheAuthoredResource) {
  std::vector<std::uint8_t> changed = kProfile;
  changed[17] ^= 1;
  EarlierPackage package = earlier_package({changed});
  auto differing_bytes = preserved(id(1), package, 0, kProfile);
  // This copy's bytes also differ, yet the case expects no read, so the descriptor conflict is
  // found first.
  auto other_descriptor = std::make_shared<PreservedResource>(*differing_bytes);
  other_descriptor->extra = PackageJson::object({{"note", PackageJson::boolean(true)}});
  struct Case {
    std::shared_ptr<const PreservedResource> resource;
    const char* error;
    int reads;
  } cases[] = {
      {differing_bytes, "Conflicting resource bytes", 1},
      {other_descriptor, "Opaque resource conflicts with authored resource", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    package.source->reads = 0;
    PackLayout pack = authored_pack(kProfile);
    EXPECT_EQ(carry_error(carried({c.resource}), pack), c.error);
    EXPECT_EQ(pack.segments.size(), 1u);
    EXPECT_EQ(pack.length, kProfile.size());
    EXPECT_EQ(package.source->reads, c.reads);
  }
}

TEST(CarryOpaqueResources, AppendsAfterThePackInOrderWithoutReading) {
  std::vector<std::uint8_t> second = patterned_bytes(4, 8);
  std::vector<std::uint8_t> third = patterned_bytes(3, 9);
  EarlierPackage package = earlier_package({third, second});
  PackLayout pack = authored_pack(kProfile);
  // The resources are passed as id(6) then id(5) and stored in that order too. Yet the segments
  // come out id(5) then id(6), at offsets 40 and 44, right after the 40-byte profile.
  ASSERT_EQ(carry_error(carried({preserved(id(6), package, 0, third), preserved(id(5), package, 1, second)}),
                        pack),
            "carried");
  ASSERT_EQ(pack.segments.size(), 3u);
  const char* offsets[] = {"40", "44"};
  for (std::size_t i = 1; i < 3; ++i) {
    const PackSegment& segment = pack.segments[i];
    EXPECT_EQ(segment.owner.kind(), ResourceOwnerKind::Range);
    EXPECT_TRUE(segment.stored);
    EXPECT_EQ(*segment.descriptor.find("location")->find("offset")->if_string(), offsets[i - 1]);
    EXPECT_EQ(*segment.descriptor.find("id")->if_string(), id(static_cast<std::uint8_t>(4 + i)).hex());
  }
  std::vector<std::uint8_t> all = kProfile;
  all.insert(all.end(), second.begin(), second.end());
  all.insert(all.end(), third.begin(), third.end());
  EXPECT_EQ(pack.length, all.size());
  EXPECT_EQ(pack.crc32, crc32_of(all));
  // Appending only refers to ranges of the earlier package, so nothing is read.
  EXPECT_EQ(package.source->reads, 0);
}

TEST(CarryOpaqueResources, OverflowAndCancellationLeaveThePack) {
  EarlierPackage package = earlier_package({kProfile});
  auto huge = std::make_shared<PreservedResource>(*preserved(id(9), package, 0, kProfile));
  huge->length = std::numeric_limits<std::uint64_t>::max();
  PackLayout pack = authored_pack(kProfile);
  // id(8) alone would fit, but the total 40 + UINT64_MAX overflows. The pack keeps its single
  // segment, so no part of the carry is kept.
  EXPECT_EQ(carry_error(carried({preserved(id(8), package, 0, kProfile), huge}), pack),
            "Opaque package size overflow");
  EXPECT_EQ(pack.segments.size(), 1u);
  EXPECT_EQ(pack.length, kProfile.size());

  CancelFlag cancel;
  cancel.set();
  EXPECT_EQ(carry_error(carried({preserved(id(8), package, 0, kProfile)}), pack, cancel),
            "Package operation cancelled");
  // With nothing to carry, the call succeeds even while cancelled.
  EXPECT_EQ(carry_error(carried({}), pack, cancel), "carried");
}

TEST(CarryOpaqueResources, ComparesInPiecesOf8MiB) {
  // 8,388,609 bytes is 8 MiB plus one byte, so comparing them takes two reads.
  std::vector<std::uint8_t> large = patterned_bytes(8'388'609, 10);
  EarlierPackage package = earlier_package({large});
  PackLayout pack = authored_pack(large);
  EXPECT_EQ(carry_error(carried({preserved(id(1), package, 0, large)}), pack), "carried");
  EXPECT_EQ(package.source->reads, 2);
  EXPECT_EQ(pack.segments.size(), 1u);
}

}  // namespace
}  // namespace quib::opaque_resource_carry_test
