/*
 * Tests register_immutable_resource and the registrations built on it. A resource is kept once per
 * identity, and a later registration under that identity must match in type, encoding, data and
 * owner. Image records and preserved slots may not share an identity with a resource. Each new
 * resource raises the inventory's descriptor bound by its worst-case descriptor length plus one.
 * check_opaque_against_authored decides whether a preserved resource matches an authored one
 * already registered under its identity.
 */
#include "layer-core/package_resources/resource_registration.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_records/record_kind.h"
#include "layer-core/package_resources/resource_encoders.h"
#include "layer-core/package_resources/tile_descriptor.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::resource_registration_test {
namespace {

using test::patterned_bytes;
using test::resident_tile;
using test::shared_bytes;

// Expected conflict message: the identity in hex, the second resource's type in parentheses, then
// the reason.
std::string conflict_text(const AuthoredIdentity& identity, std::string_view type,
                          std::string_view reason) {
  return "Conflicting immutable resource identity " + identity.hex() + " (" + std::string(type) +
         "): " + std::string(reason);
}

// Fields run owner, identity, data, type, encoding. The defaults give an ICC resource with empty
// data and raw encoding.
ImmutableResource byte_resource(ContentRef content, std::string type = "quib.icc/1",
                                PackageJson data = PackageJson::object()) {
  return {bytes_owner(content.content), content.identity, std::move(data), std::move(type), "raw"};
}

// Shader modules register as utf8-encoded WGSL with empty data.
ImmutableResource shader_resource(const ContentRef& module) {
  return {shader_owner(module.content), module.identity, PackageJson::object(), "quib.wgsl/1",
          "utf8"};
}

// Turns a registration into "registered" or its error message, for short expectations.
std::string registration_error(PackageInventory& inventory, ImmutableResource resource) {
  Result<PackageJson> answer = register_immutable_resource(inventory, std::move(resource));
  return answer ? "registered" : answer.error();
}

TEST(ResourceRegistration, OneTileTwiceIsOneResourceAndGrowsTheBoundOnce) {
  auto tile = resident_tile(patterned_bytes(64, 1));
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  PackageJson first = register_tile_resource(inventory, tile).value();
  // The bound after the first registration, to check that the repeat leaves it alone.
  std::uint64_t bound = inventory.descriptor_bound;
  PackageJson second = register_tile_resource(inventory, tile).value();
  EXPECT_TRUE(package_json_eq(first, reference_object(tile->uuid)));
  // The repeat returns an equal reference and adds neither a resource nor more bound.
  EXPECT_TRUE(package_json_eq(second, first));
  EXPECT_EQ(inventory.resources.size(), 1u);
  EXPECT_GT(bound, 0u);
  EXPECT_EQ(inventory.descriptor_bound, bound);
}

TEST(ResourceRegistration, TwoTilesUnderOneIdentityAreOneOnlyWhenTheyShareTheirCell) {
  auto tile = resident_tile(patterned_bytes(64, 1));
  // Makes a tile with the same uuid as tile over the given storage cell.
  auto twin = [&](std::shared_ptr<const TileStorageCell> storage) {
    auto other = std::make_shared<RasterTile>();
    other->uuid = tile->uuid;
    other->storage = std::move(storage);
    return other;
  };
  // A new cell over equal bytes is still a separate owner.
  auto other_cell = twin(new_resident_tile_cell(shared_bytes(patterned_bytes(64, 1))));
  auto same_cell = twin(tile->storage);
  PackageInventory inventory;
  ASSERT_TRUE(register_tile_resource(inventory, tile));
  EXPECT_TRUE(register_tile_resource(inventory, same_cell));
  // The shared cell is accepted. Equal bytes in another cell conflict, because owners are compared
  // by cell, not by content.
  EXPECT_EQ(register_tile_resource(inventory, other_cell).error(),
            conflict_text(tile->uuid, "quib.raster-tile/1", "owner differs"));
}

TEST(ResourceRegistration, ConflictsUnderOneIdentity) {
  ContentRef profile = new_byte_content(patterned_bytes(40, 2));
  // Equal bytes under the same identity, but in a separate content object.
  ContentRef same_bytes_other_content =
      byte_content_with_identity(profile.identity, std::get<SharedBytes>(profile.content->payload()));
  struct Case {
    const char* name;
    ImmutableResource second;
    std::string expected;
  };
  Case cases[] = {
      {"the same content again", byte_resource(profile), "registered"},
      {"another type", byte_resource(profile, "quib.photo-metadata/1"),
       conflict_text(profile.identity, "quib.photo-metadata/1", "descriptor differs")},
      {"other data", byte_resource(profile, "quib.icc/1", PackageJson::object({{"kind", PackageJson::text("exif")}})),
       conflict_text(profile.identity, "quib.icc/1", "descriptor differs")},
      {"another encoding",
       {bytes_owner(profile.content), profile.identity, PackageJson::object(), "quib.icc/1", "utf8"},
       conflict_text(profile.identity, "quib.icc/1", "descriptor differs")},
      {"equal bytes in another content", byte_resource(same_bytes_other_content),
       conflict_text(profile.identity, "quib.icc/1", "owner differs")},
  };
  for (Case& c : cases) {
    PackageInventory inventory;
    // Each case starts from a fresh inventory holding the profile. A failing second registration
    // leaves that first resource as the only one.
    ASSERT_TRUE(register_immutable_resource(inventory, byte_resource(profile)));
    EXPECT_EQ(registration_error(inventory, std::move(c.second)), c.expected) << c.name;
    EXPECT_EQ(inventory.resources.size(), 1u) << c.name;
  }
}

TEST(ResourceRegistration, ShaderModulesUnderOneIdentityCompareTheirBytes) {
  AuthoredIdentity identity = new_random_identity();
  // Every module made here shares one identity, so the registrations below collide on purpose.
  auto module = [&](std::string_view text) {
    return byte_content_with_identity(identity, test::shared_text(text));
  };
  PackageInventory inventory;
  ContentRef first = module("fn main() {}");
  ASSERT_TRUE(register_immutable_resource(inventory, shader_resource(first)));
  EXPECT_EQ(registration_error(inventory, shader_resource(module("fn other() {}"))),
            conflict_text(identity, "quib.wgsl/1", "shader bytes differ"));

  // Equal text in another content: the one that already knows its stored form stays.
  ContentRef encoded = module("fn main() {}");
  encoded.content->stored_form.set({test::shared_text("fn main() {}"), false});
  // Equal text in a content whose stored form is already cached replaces the registered one.
  EXPECT_EQ(registration_error(inventory, shader_resource(encoded)), "registered");
  EXPECT_EQ(&inventory.resources.at(identity).owner.content(), encoded.content.get());
  // Registering the first content again is accepted but doesn't swap back.
  EXPECT_EQ(registration_error(inventory, shader_resource(first)), "registered");
  EXPECT_EQ(&inventory.resources.at(identity).owner.content(), encoded.content.get());

  ContentRef encoded_otherwise = module("fn main() {}");
  encoded_otherwise.content->stored_form.set({test::shared_text("lz4"), true});
  // A cached compressed form with other bytes is compared with the registered stored form and
  // conflicts.
  EXPECT_EQ(registration_error(inventory, shader_resource(encoded_otherwise)),
            conflict_text(identity, "quib.wgsl/1", "encoded shader bytes differ"));
}

TEST(ResourceRegistration, ImageAndResourceIdentitiesNeverOverlap) {
  auto tile = resident_tile(patterned_bytes(8, 3));
  PackageJson image = PackageJson::object({{"width", PackageJson::unsigned_integer(1)}});

  PackageInventory image_first;
  ASSERT_TRUE(register_image_record(image_first, tile->uuid, image));
  // Overlap is refused in either order of registration.
  EXPECT_EQ(register_tile_resource(image_first, tile).error(), kIdentitiesOverlap);

  PackageInventory resource_first;
  ASSERT_TRUE(register_tile_resource(resource_first, tile));
  EXPECT_EQ(register_image_record(resource_first, tile->uuid, image).error(), kIdentitiesOverlap);

  PackageInventory slot_first;
  slot_first.slots.emplace(tile->uuid, std::make_shared<PreservedResource>());
  // A preserved slot blocks both a resource and an image record under its identity.
  EXPECT_EQ(register_tile_resource(slot_first, tile).error(), kIdentitiesOverlap);
  EXPECT_EQ(register_image_record(slot_first, tile->uuid, image).error(), kIdentitiesOverlap);
}

TEST(ResourceRegistration, AnImageRecordIsKeptOncePerIdentity) {
  AuthoredIdentity identity = new_random_identity();
  PackageJson image = PackageJson::object({{"width", PackageJson::unsigned_integer(1)}});
  PackageInventory inventory;
  PackageJson first = register_image_record(inventory, identity, image).value();
  EXPECT_TRUE(package_json_eq(first, reference_object(identity)));
  // The same record again is accepted and kept once. A different record under that identity is
  // rejected.
  EXPECT_TRUE(register_image_record(inventory, identity, image));
  EXPECT_EQ(inventory.images.size(), 1u);
  PackageJson wider = PackageJson::object({{"width", PackageJson::unsigned_integer(2)}});
  EXPECT_EQ(register_image_record(inventory, identity, wider).error(),
            "Conflicting immutable image identity");
}

// The worst-case descriptor built as a JSON value, the way the descriptor pass writes one.
std::uint64_t built_worst_case_length(const ImmutableResource& resource, bool tile,
                                      const AuthoredIdentity& identity) {
  // Decimal text of the largest 64-bit unsigned value, used for every numeric member so the length
  // is an upper bound.
  const std::string largest = "18446744073709551615";
  PackageJson data = resource.data;
  std::string encoding = resource.encoding;
  // Non-tile resources also reserve decoded_bytes. An encoding of 16 characters or fewer, such as
  // raw, is widened to the 16-character quib.lz4-bytes/1, while the 21-character
  // quib.vector-records/1 is kept as it is.
  if (!tile) {
    data.insert("decoded_bytes", PackageJson::text(largest));
    if (encoding.size() <= 16) encoding = "quib.lz4-bytes/1";
  }
  // crc32 takes eight f characters, and location takes the largest offset plus a pack path built
  // from the identity's hex.
  PackageJson descriptor = PackageJson::object(
      {{"id", PackageJson::text(identity.hex())},
       {"type", PackageJson::text(resource.type)},
       {"data", data},
       {"encoding", PackageJson::text(encoding)},
       {"bytes", PackageJson::text(largest)},
       {"crc32", PackageJson::text("ffffffff")},
       {"location", PackageJson::object({{"offset", PackageJson::text(largest)},
                                         {"pack", PackageJson::text("packs/" + identity.hex() + ".bin")}})}});
  return write_package_json(descriptor).size();
}

TEST(ResourceRegistration, TheBoundGrowsByTheWorstCaseDescriptorPlusOne) {
  auto tile = resident_tile(patterned_bytes(8, 4), {SampleKind::Unsigned, SampleEncoding::Profile,
                                                    AlphaMode::Straight, 4, 16});
  ContentRef metadata = new_byte_content(patterned_bytes(8, 5));
  ImmutableResource exif = byte_resource(metadata, "quib.photo-metadata/1",
                                         PackageJson::object({{"kind", PackageJson::text("ex\"if")}}));
  // The encoding is longer than 16 characters, which tests the case where the worst case keeps it.
  ImmutableResource records{bytes_owner(metadata.content), new_random_identity(),
                            PackageJson::object(), "quib.vector-items/1", "quib.vector-records/1"};
  // The resource's own identity is left default. The expected length uses tile->uuid, whose hex
  // has the same length as any identity's.
  ImmutableResource tile_resource{tile_owner(tile), {}, tile_descriptor_data(tile->descriptor).value(),
                                  "quib.raster-tile/1", "quib.lz4-tile/1"};
  struct Case {
    const char* name;
    ImmutableResource resource;
    bool tile;
    AuthoredIdentity identity;
  };
  Case cases[] = {{"tile", tile_resource, true, tile->uuid},
                  {"short encoding", exif, false, metadata.identity},
                  {"long encoding", records, false, records.identity}};
  for (const Case& c : cases) {
    // The computed worst case must equal the length of the descriptor built above, for each case.
    EXPECT_EQ(worst_case_descriptor_length(c.resource),
              built_worst_case_length(c.resource, c.tile, c.identity))
        << c.name;
    PackageInventory inventory;
    inventory.descriptor_bound = 10;
    ASSERT_TRUE(register_immutable_resource(inventory, c.resource));
    // Starting from 10, one registration lands on 11 plus the worst case, because the extra one is
    // added with the length.
    EXPECT_EQ(inventory.descriptor_bound, 11 + worst_case_descriptor_length(c.resource)) << c.name;
  }
  PackageInventory saturated;
  saturated.descriptor_bound = UINT64_MAX - 3;
  ASSERT_TRUE(register_immutable_resource(saturated, exif));
  // From UINT64_MAX - 3, the growth saturates at UINT64_MAX instead of wrapping.
  EXPECT_EQ(saturated.descriptor_bound, UINT64_MAX);
}

std::shared_ptr<PreservedResource> preserved_icc(AuthoredIdentity identity, std::string encoding,
                                                 PackageJson data) {
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = identity;
  resource->type = "quib.icc/1";
  resource->encoding = std::move(encoding);
  resource->data = std::move(data);
  return resource;
}

TEST(ResourceRegistration, PreservedResourceAgainstAnAuthoredOne) {
  ContentRef profile = new_byte_content(patterned_bytes(40, 6));
  PackageInventory inventory;
  ASSERT_TRUE(register_immutable_resource(inventory, byte_resource(profile)));
  // Wrapped encodings carry the decoded length as text: 40, matching the 40-byte profile.
  PackageJson decoded = PackageJson::object({{"decoded_bytes", PackageJson::text("40")}});
  auto with_extra = preserved_icc(profile.identity, "raw", PackageJson::object());
  with_extra->extra = PackageJson::object({{"note", PackageJson::text("x")}});
  struct Case {
    const char* name;
    std::shared_ptr<PreservedResource> preserved;
    std::string expected;
  };
  const std::string conflict = "Opaque resource conflicts with authored resource";
  // No authored counterpart gives false. A match, raw or wrapped by LZ4 or deflate with
  // decoded_bytes, gives true. Malformed wrapped data is an error, and any other difference from
  // the authored resource is a conflict.
  Case cases[] = {
      {"no authored counterpart", preserved_icc(new_random_identity(), "raw", PackageJson::object()), "false"},
      {"the same raw resource", preserved_icc(profile.identity, "raw", PackageJson::object()), "true"},
      {"LZ4 wrapped", preserved_icc(profile.identity, "quib.lz4-bytes/1", decoded), "true"},
      {"deflate wrapped", preserved_icc(profile.identity, "quib.deflate-bytes/1", decoded), "true"},
      {"wrapped data not an object", preserved_icc(profile.identity, "quib.lz4-bytes/1", PackageJson::text("40")),
       "Invalid wrapped resource descriptor"},
      {"raw with decoded_bytes", preserved_icc(profile.identity, "raw", decoded), conflict},
      {"another encoding", preserved_icc(profile.identity, "utf8", PackageJson::object()), conflict},
      {"extra descriptor members", with_extra, conflict},
  };
  for (const Case& c : cases) {
    // Only the inventory's resources map is passed in.
    Result<bool> answer = check_opaque_against_authored(inventory.resources, *c.preserved);
    std::string got = answer ? (*answer ? "true" : "false") : answer.error();
    EXPECT_EQ(got, c.expected) << c.name;
  }
  auto other_type = preserved_icc(profile.identity, "raw", PackageJson::object());
  other_type->type = "quib.photo-metadata/1";
  // A differing type alone is also a conflict.
  EXPECT_EQ(check_opaque_against_authored(inventory.resources, *other_type).error(), conflict);
}

}  // namespace
}  // namespace quib::resource_registration_test
