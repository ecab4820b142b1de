/*
 * Tests preserved-resource handling. collect_preserved picks out records and the resources they
 * reach. preserved_descriptor builds one resource's JSON descriptor. read_opaque_resource_range
 * reads a byte window of a resource through its package backing. Identities here differ only in
 * their last byte, and references are {"ref": hex} objects that the collector finds inside
 * records, resource data and extra members, whether nested in objects or arrays.
 */
#include "layer-core/package_resources/preserved_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layer-core/package_resources/package_backing.h"
#include "tests/layer-core/package_resources/memory_package_source.h"

namespace quib::preserved_resources_test {
namespace {

using test::MemoryPackageSource;

// Identities made here differ only in the last byte, so tests can name a resource by one small
// number.
AuthoredIdentity id(std::uint8_t last) {
  AuthoredIdentity identity;
  identity.bytes[15] = last;
  return identity;
}

// Reference object in the {"ref": hex} form that collect_preserved follows to a resource or a
// written record.
PackageJson ref(std::uint8_t last) {
  return PackageJson::object({{"ref", PackageJson::text(id(last).hex())}});
}

// A null copy_safe leaves the member out entirely, which is how record 1 below has none.
PackageJson record(PackageJson copy_safe, std::vector<std::uint8_t> references) {
  PackageJson::Array refs;
  for (std::uint8_t r : references) refs.push_back(ref(r));
  PackageJson value = PackageJson::object({{"refs", PackageJson::array(std::move(refs))}});
  if (!copy_safe.is_null()) value.insert("copy_safe", std::move(copy_safe));
  return value;
}

// Resource of the vector-items type whose data may itself hold references, letting resources refer
// on to other resources.
std::shared_ptr<const PreservedResource> resource(std::uint8_t last, PackageJson data = {}) {
  auto made = std::make_shared<PreservedResource>();
  made->identity = id(last);
  made->type = "quib.vector-items/1";
  made->data = std::move(data);
  return made;
}

// Last identity bytes of a selection, in order, so the chosen resources can be compared as small
// numbers.
std::vector<std::uint8_t> last_bytes(const std::vector<std::shared_ptr<const PreservedResource>>& list) {
  std::vector<std::uint8_t> lasts;
  for (const auto& r : list) lasts.push_back(r->identity.bytes[15]);
  return lasts;
}

TEST(CollectPreserved, OnlyCopySafeRecordsWhoseReferencesResolve) {
  const PackageJson yes = PackageJson::boolean(true);
  PreservedContent preserved;
  // Resource 20 refers on to 21, which refers back to 20.
  preserved.resources[id(20)] = resource(20, ref(21));
  preserved.resources[id(21)] = resource(21, PackageJson::array({ref(20)}));
  preserved.resources[id(22)] = resource(22);
  preserved.resources[id(23)] = resource(23);
  // Records 1 to 3 have no copy_safe, the number 1 or the string "true". None of them is selected,
  // so only the boolean true makes a record copy safe.
  preserved.records[id(1)] = record(PackageJson(), {22});
  preserved.records[id(2)] = record(PackageJson::unsigned_integer(1), {22});
  preserved.records[id(3)] = record(PackageJson::text("true"), {22});
  preserved.records[id(4)] = record(yes, {20, 40});  // 40: a written record
  preserved.records[id(5)] = record(yes, {23, 99});  // 99: deleted, so 23 is not carried
  preserved.records[id(6)] = record(yes, {21});      // reaches 20 and 21 again

  // id(40) is the only written identity passed, which lets record 4's reference to 40 resolve.
  Result<PreservedSelection> selection = collect_preserved(preserved, {id(40)});
  ASSERT_TRUE(selection) << selection.error();
  // Only records 4 and 6 survive, with record 4 first.
  ASSERT_EQ(selection->records.size(), 2u);
  EXPECT_TRUE(package_json_eq(selection->records[0], preserved.records[id(4)]));
  EXPECT_TRUE(package_json_eq(selection->records[1], preserved.records[id(6)]));
  // Resources 20 and 21 each appear once, although records 4 and 6 and the 20–21 cycle all reach
  // them, so repeats and cycles are handled.
  EXPECT_EQ(last_bytes(selection->resources), (std::vector<std::uint8_t>{20, 21}));
  // The selection holds the same shared object as the content, not a copy.
  EXPECT_EQ(selection->resources[0], preserved.resources[id(20)]);
}

TEST(CollectPreserved, ReferenceErrorsEndTheStep) {
  PreservedContent preserved;
  auto broken = std::make_shared<PreservedResource>(*resource(20));
  // A copy of resource 20 whose extra member nests a ref with a null identity, so the reference
  // can't be read.
  broken->extra = PackageJson::object({{"link", PackageJson::object({{"ref", PackageJson()}})}});
  preserved.resources[id(20)] = broken;
  preserved.records[id(1)] = record(PackageJson::boolean(true), {20});
  // One malformed reference fails the whole collection rather than dropping just its record.
  EXPECT_EQ(collect_preserved(preserved, {}).error(), "Invalid reference identity");
}

TEST(PreservedDescriptor, OwnFieldsReplaceExtraMembers) {
  PreservedResource r = *resource(0xAB, PackageJson::object({{"k", PackageJson::boolean(true)}}));
  r.encoding = "lz4-block";
  r.length = 1234;
  r.crc32 = 0x0000ABCD;
  r.extra = PackageJson::object(
      {{"bytes", PackageJson::unsigned_integer(1)}, {"note", PackageJson::text("kept")}});
  // The descriptor merges the resource's own fields with its extra members. Where both have a
  // name, as bytes does here with 1 against the length 1234, the own field wins and note passes
  // through.
  PackageJson descriptor = preserved_descriptor(r, PackageJson::text("pack"));
  // bytes is written as decimal text, and crc32 as eight lowercase hex digits with leading zeros:
  // 0x0000ABCD becomes 0000abcd. The location argument lands under location.
  PackageJson expected = PackageJson::object({
      {"bytes", PackageJson::text("1234")},
      {"crc32", PackageJson::text("0000abcd")},
      {"data", r.data},
      {"encoding", PackageJson::text("lz4-block")},
      {"id", PackageJson::text("000000000000000000000000000000ab")},
      {"location", PackageJson::text("pack")},
      {"note", PackageJson::text("kept")},
      {"type", PackageJson::text("quib.vector-items/1")},
  });
  EXPECT_TRUE(package_json_eq(descriptor, expected));
}

TEST(ReadOpaqueResourceRange, ReadsWithinTheResourceOnly) {
  std::vector<std::uint8_t> package(64);
  // Each package byte equals its index, so a read's first byte shows its absolute position.
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<std::uint8_t>(i);
  auto source = std::make_shared<MemoryPackageSource>(package);
  PreservedResource r = *resource(1);
  r.backing = std::make_shared<const PackageBacking>(source, package.size());
  // The resource covers package bytes 10 through 29.
  r.offset = 10;
  r.length = 20;
  CancelFlag cancel;

  // A read of 15 bytes at relative offset 5 starts at package byte 10 + 5 = 15 and ends exactly at
  // the resource's end, because 5 + 15 = 20.
  Result<OwnedByteRange> range = read_opaque_resource_range(r, 5, 15, cancel);
  ASSERT_TRUE(range) << range.error();
  EXPECT_EQ(range->bytes().front(), 15);
  EXPECT_EQ(range->bytes().size(), 15u);

  // One more byte, 5 + 16 = 21, passes the length of 20.
  EXPECT_EQ(read_opaque_resource_range(r, 5, 16, cancel).error(),
            "Opaque resource read exceeds range");
  // A read offset that would overflow when the count is added is reported as exceeding the range,
  // not wrapped.
  EXPECT_EQ(read_opaque_resource_range(r, UINT64_MAX, 2, cancel).error(),
            "Opaque resource read exceeds range");
  PreservedResource far = r;
  // Adding any read offset to a resource offset at the maximum overflows, which gets its own
  // message.
  far.offset = UINT64_MAX;
  EXPECT_EQ(read_opaque_resource_range(far, 1, 1, cancel).error(),
            "Opaque resource offset overflow");
  // A budget error from the source comes back as its message.
  source->error = MemoryBudgetError{MemoryBudgetError::Kind::NotFreeYet, ""};
  EXPECT_EQ(read_opaque_resource_range(r, 0, 1, cancel).error(),
            "Memory for the drawing is not free yet");
  // A set cancel flag ends the read with the cancel message.
  cancel.set();
  EXPECT_EQ(read_opaque_resource_range(r, 0, 1, cancel).error(), "Package operation cancelled");
}

}  // namespace
}  // namespace quib::preserved_resources_test
