/*
 * Tests check_resource_inventory, which looks for clashing identities across collected resources.
 * collect_artwork_resources fills a ResourceInventory from an artwork; scenes and preserved
 * content can also be attached before the check runs. Each test first builds a passing case. It
 * then adds one object that reuses an identity or leaves something unresolved, and compares the
 * resulting error text.
 */
#include "layer-core/drawing_lifecycle/resource_inventory_check.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/package_resources/photo_metadata_resources.h"
#include "layer-core/raster/raster_tile.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/effect_model/effect_test_support.h"
#include "tests/layer-core/package_records/package_json_text.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::resource_inventory_check_test {
namespace {

using testing::ArtworkBuilder;

std::string check_text(const ResourceInventory& inventory) {
  // Returns "ok" on success or the error's text, so tests compare plain strings.
  DrawingStatus status = check_resource_inventory(inventory);
  return status ? "ok" : drawing_error_text(status.error());
}

std::string artwork_check_text(const Artwork& artwork) {
  // Collects one artwork's resources into a fresh inventory and checks it.
  ResourceInventory inventory;
  collect_artwork_resources(inventory, artwork);
  return check_text(inventory);
}

ContentRef photo(std::uint8_t fill) {
  // An 8 by 8 RGB photo whose every sample is fill, so different fills give different image
  // content.
  return testing::photo_content(
      testing::build_source(8, 8, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8), testing::kNoLimit,
                            [fill](std::uint32_t, std::uint32_t, std::uint32_t) { return fill; })
          .value());
}

TEST(ResourceInventoryCheck, PhotoDrawingPasses) {
  PhotoMetadata metadata;
  metadata.xmp = new_byte_content(std::vector<std::uint8_t>{'<', 'x', '/', '>'});
  EXPECT_EQ(artwork_check_text(testing::photo_artwork(photo(1), metadata)), "ok");
}

TEST(ResourceInventoryCheck, SharedBaseOnceAndConflictingImageIdentity) {
  ArtworkBuilder builder;
  const ContentRef shared = photo(1);
  // The same ContentRef used as the base of two paint sources counts as one image and passes.
  builder.add_paint_source(PaintBase{shared, {}, false});
  builder.add_paint_source(PaintBase{shared, {}, false});
  EXPECT_EQ(artwork_check_text(builder.artwork()), "ok");
  ContentRef other = photo(2);
  // A different image given the shared identity must be reported as a conflict.
  other.identity = shared.identity;
  builder.add_paint_source(PaintBase{other, {}, false});
  EXPECT_EQ(artwork_check_text(builder.artwork()), "Conflicting immutable image identity");
}

TEST(ResourceInventoryCheck, ProgramsAndTheirModules) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  const EffectProgramRef paper = find_catalog_entry(builtin_filter_catalog(), "paper")->program;
  // A built-in program and a custom adjustment program both pass.
  artwork.effects.insert_object(new_random_identity(), EffectObject{paper, {}, std::nullopt}).value();
  EXPECT_EQ(artwork_check_text(artwork), "ok");
  auto custom = std::make_shared<EffectProgram>(testing::adjustment_program());
  artwork.effects.insert_object(new_random_identity(), EffectObject{custom, {}, std::nullopt}).value();
  EXPECT_EQ(artwork_check_text(artwork), "ok");
  auto unresolved = std::make_shared<EffectProgram>(testing::adjustment_program());
  // Listing a module file name rather than a linked shader leaves the program unresolved, which
  // fails the check.
  unresolved->wgsl = ShaderModules{testing::shared(std::vector<SharedText>{SharedText("common.wgsl")})};
  artwork.effects.insert_object(new_random_identity(), EffectObject{unresolved, {}, std::nullopt}).value();
  EXPECT_EQ(artwork_check_text(artwork), "Unresolved effect shader modules");
}

TEST(ResourceInventoryCheck, OnlyXmpIsOneResource) {
  PhotoMetadata metadata;
  metadata.xmp = new_byte_content(std::vector<std::uint8_t>{'<', 'x', '/', '>'});
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  // With only XMP set, registration adds exactly one resource, of type quib.photo-metadata/1,
  // whose data names its kind.
  ASSERT_TRUE(register_photo_metadata(metadata, inventory));
  ASSERT_EQ(inventory.resources.size(), 1u);
  const ImmutableResource& resource = inventory.resources.begin()->second;
  EXPECT_EQ(resource.type, "quib.photo-metadata/1");
  EXPECT_EQ(testing::json_text(resource.data), R"({"kind":"xmp"})");
}

TEST(ResourceInventoryCheck, TileIdentityKnownAsAnObject) {
  const ContentRef image = photo(1);
  const Artwork artwork = testing::photo_artwork(image);
  AdmittedScene scene;
  // The scene claims the photo's first tile identity as an object identity, so one identity is
  // both object and resource.
  scene.known_identities.insert(image.content->photo()->tiles.begin()->second->uuid);
  ResourceInventory inventory;
  inventory.scenes.push_back(&scene);
  collect_artwork_resources(inventory, artwork);
  EXPECT_EQ(check_text(inventory), "Object and resource identities overlap");
}

std::shared_ptr<const VectorContent> content_of(std::shared_ptr<const VectorChunk> chunk) {
  // Wraps one chunk in vector content with no slots.
  return std::make_shared<const VectorContent>(std::vector<std::shared_ptr<const VectorChunk>>{std::move(chunk)},
                                               std::vector<VectorSlot>{}, 1);
}

TEST(ResourceInventoryCheck, VectorChunkIdentities) {
  auto first = std::make_shared<VectorChunk>();
  first->identity = new_random_identity();
  auto second = std::make_shared<VectorChunk>();
  second->identity = first->identity;
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  artwork.vector_objects.insert_object(new_random_identity(), VectorObject{content_of(first)}).value();
  // Two objects pointing at the same chunk object pass.
  artwork.vector_objects.insert_object(new_random_identity(), VectorObject{content_of(first)}).value();
  EXPECT_EQ(artwork_check_text(artwork), "ok");
  // A separate chunk object under the same identity conflicts. Apart from that copied identity,
  // both chunks were built the same way.
  artwork.vector_objects.insert_object(new_random_identity(), VectorObject{content_of(second)}).value();
  EXPECT_EQ(artwork_check_text(artwork), "Conflicting immutable vector chunk identity");
}

TEST(ResourceInventoryCheck, PreservedResourcesUnderOneIdentity) {
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = new_random_identity();
  resource->type = "quib.wgsl/1";
  resource->data = PackageJson::object();
  resource->encoding = "utf8";
  // A copy of the resource differing only in length.
  auto changed = std::make_shared<PreservedResource>(*resource);
  changed->length = 5;
  PreservedContent first;
  first.resources.emplace(resource->identity, resource);
  // same copies first's map, so both hold the same resource pointer and pass. other holds the
  // changed copy under the same identity and fails.
  PreservedContent same = first;
  PreservedContent other;
  other.resources.emplace(resource->identity, changed);
  ResourceInventory inventory;
  inventory.preserved = {&first, &same};
  EXPECT_EQ(check_text(inventory), "ok");
  inventory.preserved = {&first, &other};
  EXPECT_EQ(check_text(inventory), "Conflicting immutable preserved resource identity");
}

}  // namespace
}  // namespace quib::resource_inventory_check_test
