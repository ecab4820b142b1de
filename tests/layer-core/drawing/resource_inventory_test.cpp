/*
 * Tests collect_artwork_resources and index_inventory_contents. Collection walks an artwork and
 * appends pointers to each plane, image, metadata block, program, pending edit and preserved
 * content it reaches into the inventory's lists. Something reached twice is listed twice, and
 * skip_operations keeps the walk out of pending edits. Indexing then reduces the collected
 * contents to a set of identities. Photo tiles, ICC profiles, metadata blocks, inline shaders of
 * changed programs, preserved resources and vector chunks all show up in that set in these tests.
 */
#include "layer-core/drawing/resource_inventory.h"

#include <gtest/gtest.h>

#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/raster/raster_tile.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::resource_inventory_test {
namespace {

using testing::ArtworkBuilder;

// Four bytes of one value, so different values give distinct contents for the identity checks.
ContentRef block(std::uint8_t byte) { return new_byte_content(std::vector<std::uint8_t>(4, byte)); }

// A 300 x 10 photo: two tiles side by side.
ContentRef wide_photo(std::optional<ContentRef> profile = std::nullopt) {
  ColorDescription description = testing::description_of(ChannelLayout::Rgb, SampleFormat::U8);
  // An optional ICC profile travels in the colour description, so the index test can find its
  // identity.
  description.icc_profile = std::move(profile);
  return testing::photo_content(testing::build_source(300, 10, description, testing::kNoLimit).value());
}

std::set<AuthoredIdentity> tile_identities(const ContentRef& photo) {
  std::set<AuthoredIdentity> identities;
  // Gathers each tile's uuid. For a photo without profile or metadata, the index should equal
  // exactly this set.
  for (const auto& [position, tile] : photo.content->photo()->tiles) identities.insert(tile->uuid);
  return identities;
}

TEST(ResourceInventory, PhotoArtworkHoldsItsPlaneImageAndMetadata) {
  const ContentRef photo = wide_photo();
  Artwork bare = testing::photo_artwork(photo);
  ResourceInventory inventory;
  collect_artwork_resources(inventory, bare);
  // One plane, one placed image and the photo's content; the metadata list is empty because this
  // artwork was built without metadata.
  EXPECT_EQ(inventory.planes.size(), 1u);
  ASSERT_EQ(inventory.placed_images.size(), 1u);
  EXPECT_EQ(inventory.placed_images[0]->identity, photo.identity);
  EXPECT_EQ(inventory.image_contents, std::vector{photo.content.get()});
  EXPECT_TRUE(inventory.metadata.empty());
  EXPECT_TRUE(inventory.programs.empty());
  EXPECT_EQ(index_inventory_contents(inventory), tile_identities(photo));

  PhotoMetadata only_xmp;
  only_xmp.xmp = block(1);
  const Artwork with_xmp = testing::photo_artwork(photo, only_xmp);
  ResourceInventory with_metadata;
  collect_artwork_resources(with_metadata, with_xmp);
  // XMP alone is enough to count as one metadata entry.
  EXPECT_EQ(with_metadata.metadata.size(), 1u);
}

TEST(ResourceInventory, IndexHoldsProfilesMetadataAndTiles) {
  const ContentRef profile = block(9);
  const ContentRef photo = wide_photo(profile);
  PhotoMetadata metadata;
  metadata.exif = block(1);
  metadata.iptc = block(2);
  const Artwork artwork = testing::photo_artwork(photo, metadata);
  ResourceInventory inventory;
  collect_artwork_resources(inventory, artwork);
  std::set<AuthoredIdentity> expected = tile_identities(photo);
  // Two tiles plus the profile, EXIF and IPTC give five distinct identities.
  expected.insert({profile.identity, metadata.exif->identity, metadata.iptc->identity});
  EXPECT_EQ(expected.size(), 5u);
  EXPECT_EQ(index_inventory_contents(inventory), expected);
}

TEST(ResourceInventory, ABaseSharedByTwoSourcesIsListedTwice) {
  const ContentRef photo = wide_photo();
  ArtworkBuilder builder;
  builder.add_paint_source(PaintBase{photo, {}, false});
  builder.add_paint_source(PaintBase{photo, {}, false});
  ResourceInventory inventory;
  collect_artwork_resources(inventory, builder.artwork());
  // Both sources reach the same photo, so image_contents lists it twice. The index is a set,
  // though, and keeps only the photo's two tile identities.
  EXPECT_EQ(inventory.image_contents.size(), 2u);
  EXPECT_EQ(index_inventory_contents(inventory).size(), 2u);
}

TEST(ResourceInventory, OnlyChangedProgramsContributeShaderModules) {
  const EffectDefinition* vignette = find_catalog_entry(builtin_filter_catalog(), "vignette");
  ASSERT_NE(vignette, nullptr);
  auto custom = std::make_shared<EffectProgram>(*vignette->program);
  custom->id = SharedText("custom_vignette");
  const ShaderSource source = new_shader_source("fn main() {}");
  // An inline WGSL shader and a new id make this copy differ from the built-in vignette.
  custom->wgsl = InlineShader{source};
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  artwork.effects.insert_object(new_random_identity(), EffectObject{vignette->program, {}, std::nullopt}).value();
  artwork.effects.insert_object(new_random_identity(), EffectObject{custom, {}, std::nullopt}).value();
  ResourceInventory inventory;
  collect_artwork_resources(inventory, artwork);
  // Both programs are listed in insertion order. Only the changed copy's shader source reaches the
  // index; the unchanged built-in adds no identity.
  EXPECT_EQ(inventory.programs, (std::vector<const EffectProgram*>{vignette->program.get(), custom.get()}));
  EXPECT_TRUE(is_unchanged_builtin_filter(*vignette->program));
  EXPECT_FALSE(is_unchanged_builtin_filter(*custom));
  EXPECT_EQ(index_inventory_contents(inventory), std::set{source.identity});
}

TEST(ResourceInventory, EditsInProgressAreWalked) {
  const ContentRef paper_image = wide_photo();
  auto mesh = std::make_shared<const MeshWarp>();
  PaintOperation transform;
  // The mesh pointer in this transform is the only payload operation_payloads should record.
  transform.op.variant = OperationKind::Transform{0, {}, mesh, {}, 0, 0};
  PaintOperation fill;
  // The fill's placed paper image is reached only through the pending edit, and it is the placed
  // image counted below.
  fill.op.variant = OperationKind::TextureFill{
      Selection{}, PaperTextureReference{std::make_shared<const PlacedPaper>(PlacedPaper{paper_image, {}}), 1}, {}};
  fill.selection = Selection{};
  ArtworkBuilder builder;
  const AuthoredHandle source = builder.add_paint_source();
  builder.artwork().paint_sources.object_mut(source)->pending_edits =
      std::make_shared<const PaintOperationList>(PaintOperationList{transform, fill});
  ResourceInventory inventory;
  collect_artwork_resources(inventory, builder.artwork());
  EXPECT_EQ(inventory.pending_edit_lists.size(), 1u);
  EXPECT_EQ(inventory.planes.size(), 3u);  // the source and each operation's coverage
  EXPECT_EQ(inventory.operation_payloads, std::vector{mesh.get()});
  // Both selections come from the fill: one inside its TextureFill variant and one in its
  // selection field.
  EXPECT_EQ(inventory.selections.size(), 2u);
  EXPECT_EQ(inventory.placed_images.size(), 1u);

  ResourceInventory skipping;
  // With skip_operations the source plane is still counted, but the pending edits are not walked,
  // so their coverages and selections are missing.
  skipping.skip_operations = true;
  collect_artwork_resources(skipping, builder.artwork());
  EXPECT_EQ(skipping.planes.size(), 1u);
  EXPECT_TRUE(skipping.selections.empty());
}

TEST(ResourceInventory, IndexHoldsPreservedResourcesAndVectorChunks) {
  auto chunk = std::make_shared<VectorChunk>();
  chunk->identity = new_random_identity();
  auto preserved = std::make_shared<PreservedContent>();
  auto resource = std::make_shared<PreservedResource>();
  resource->identity = new_random_identity();
  preserved->resources.emplace(resource->identity, resource);
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  artwork.preserved = preserved;
  artwork.vector_objects
      .insert_object(new_random_identity(),
                     VectorObject{std::make_shared<const VectorContent>(
                         std::vector<std::shared_ptr<const VectorChunk>>{chunk}, std::vector<VectorSlot>{}, 1)})
      .value();
  ResourceInventory inventory;
  collect_artwork_resources(inventory, artwork);
  EXPECT_EQ(inventory.preserved, std::vector<const PreservedContent*>{preserved.get()});
  // The index holds exactly the preserved resource and the vector chunk; the builder's artwork
  // adds no other content.
  EXPECT_EQ(index_inventory_contents(inventory), (std::set{resource->identity, chunk->identity}));
}

}  // namespace
}  // namespace quib::resource_inventory_test
