/*
 * Tests the encoders that turn tiles, colour profiles, colour lookups, vector chunks and shader
 * modules into JSON, registering the underlying resources in a package inventory along the way.
 * Results are compared as the exact text from write_package_json, so member order and number
 * formatting are checked too. Errors become "error: " lines so both outcomes compare the same way.
 */
#include "layer-core/package_resources/resource_encoders.h"

#include <gtest/gtest.h>

#include "layer-core/json/package_json_writer.h"
#include "layer-core/package_resources/resource_registration.h"
#include "tests/layer-core/package_resources/test_resources.h"

namespace quib::resource_encoders_test {
namespace {

using test::patterned_bytes;

// Written bytes of a value as a string, for exact text comparison.
std::string text(const PackageJson& value) {
  const std::vector<std::uint8_t> bytes = write_package_json(value);
  return {bytes.begin(), bytes.end()};
}

// Collapses a result to one string, so values and errors compare with one EXPECT_EQ.
std::string text(const Result<PackageJson>& value) {
  return value ? text(*value) : "error: " + value.error();
}

// Text of the reference object that encoders return for an identity.
std::string ref_text(const AuthoredIdentity& identity) {
  return R"({"ref":")" + identity.hex() + R"("})";
}

// The registered resource's type, encoding and data as one line.
std::string registered(const PackageInventory& inventory, const AuthoredIdentity& identity) {
  const ImmutableResource& resource = inventory.resources.at(identity);
  return resource.type + " " + resource.encoding + " " + text(resource.data);
}

TEST(ResourceEncoders, TileResource) {
  auto tile = test::resident_tile(patterned_bytes(16, 1), {SampleKind::Float, SampleEncoding::Linear,
                                                          AlphaMode::Straight, 4, 16});
  PackageInventory inventory;
  // The reference uses the tile's own uuid. The descriptor data follows from the sample settings:
  // Float at 16 gives depth f16, 4 gives rgba, Linear gives transfer linear.
  EXPECT_EQ(text(register_tile_resource(inventory, tile)), ref_text(tile->uuid));
  EXPECT_EQ(registered(inventory, tile->uuid),
            R"(quib.raster-tile/1 quib.lz4-tile/1 {"alpha":"straight","channels":"rgba","depth":"f16","transfer":"linear"})");
  EXPECT_EQ(inventory.resources.at(tile->uuid).owner.kind(), ResourceOwnerKind::Tile);

  auto premultiplied = test::resident_tile({}, {SampleKind::Unsigned, SampleEncoding::Profile,
                                               AlphaMode::PremultipliedLinear, 4, 8});
  // Premultiplied alpha is refused, and the failed call registers nothing, so the count stays at
  // one.
  EXPECT_EQ(text(register_tile_resource(inventory, premultiplied)), "error: Unsupported raster alpha");
  EXPECT_EQ(inventory.resources.size(), 1u);
}

TEST(ResourceEncoders, ProfileReference) {
  PackageInventory inventory;
  // A built-in working space is written by name and registers no resource.
  EXPECT_EQ(text(encode_profile_reference(inventory, WorkingSpace::ProPhoto)),
            R"({"builtin":"pro_photo"})");
  EXPECT_TRUE(inventory.resources.empty());
  ContentRef profile = new_byte_content(patterned_bytes(64, 2));
  // Profile bytes are registered as a raw ICC resource with empty data and referenced under
  // resource.
  EXPECT_EQ(text(encode_profile_reference(inventory, profile)),
            R"({"resource":)" + ref_text(profile.identity) + "}");
  EXPECT_EQ(registered(inventory, profile.identity), "quib.icc/1 raw {}");
  EXPECT_EQ(inventory.resources.at(profile.identity).owner.kind(), ResourceOwnerKind::Bytes);
}

TEST(ResourceEncoders, ColorLookupValue) {
  Lut3d lookup;
  lookup.descriptor.size = 17;
  lookup.descriptor.domain = {{{0, -0.5f, 0}, {1, 1.5f, 2}}};
  lookup.descriptor.title = SharedText("Warm");
  PackageInventory inventory;
  // Without table bytes the lookup can't be encoded.
  EXPECT_EQ(text(encode_color_lookup_value(inventory, lookup)),
            "error: Unresolved color lookup resource");
  ContentRef table = new_byte_content(patterned_bytes(12, 3));
  lookup.table_bytes = table;
  // Only the reference and title go into the value. Size and domain move into the registered
  // resource's data, with floats written with a decimal point, such as 0.0.
  EXPECT_EQ(text(encode_color_lookup_value(inventory, lookup)),
            R"({"resource":)" + ref_text(table.identity) + R"(,"title":"Warm"})");
  EXPECT_EQ(registered(inventory, table.identity),
            R"(quib.lut3d/1 quib.rgb-f32/1 {"domain":[[0.0,-0.5,0.0],[1.0,1.5,2.0]],"size":17})");
}

TEST(ResourceEncoders, VectorItems) {
  auto chunk = std::make_shared<VectorChunk>();
  chunk->items = std::make_shared<const std::vector<VectorItem>>(3, EmptyVectorItem{});
  AuthoredIdentity identity = new_random_identity();
  PackageInventory inventory;
  // The caller supplies the identity, and the data records only the item count, 3, not the items.
  EXPECT_EQ(text(register_vector_items(inventory, chunk, identity)), ref_text(identity));
  EXPECT_EQ(registered(inventory, identity),
            R"(quib.vector-items/1 quib.vector-records/1 {"records":3})");
  EXPECT_EQ(inventory.resources.at(identity).owner.kind(), ResourceOwnerKind::VectorChunk);
}

TEST(ResourceEncoders, ShaderModulesInOrderUpToTheFirstFailure) {
  std::vector<ShaderSource> modules{new_shader_source("fn a() {}"), new_shader_source("fn b() {}")};
  PackageInventory inventory;
  PackageJson::Array references = register_shader_modules(inventory, modules).value();
  ASSERT_EQ(references.size(), 2u);
  // References come back in module order.
  EXPECT_EQ(text(references[0]), ref_text(modules[0].identity));
  EXPECT_EQ(text(references[1]), ref_text(modules[1].identity));
  EXPECT_EQ(registered(inventory, modules[1].identity), "quib.wgsl/1 utf8 {}");

  // A module whose identity is already an image record stops the registration there.
  std::vector<ShaderSource> blocked{new_shader_source("fn c() {}"), new_shader_source("fn d() {}")};
  PackageInventory other;
  // Taking the first module's identity as an image record makes that module clash when shader
  // registration starts.
  ASSERT_TRUE(register_image_record(other, blocked[0].identity, PackageJson::object()));
  EXPECT_EQ(register_shader_modules(other, blocked).error(), kIdentitiesOverlap);
  // The clash is on the first module, so the inventory ends with no resources and the second
  // module isn't registered.
  EXPECT_TRUE(other.resources.empty());
}

}  // namespace
}  // namespace quib::resource_encoders_test
