/*
 * Tests assemble_authored_graph, which builds one node per identity reached from the artwork and
 * returns the graph or a named failure. Each node lists the identities it references, and an image
 * identity shared by several objects becomes a single node. Each content's tiles land in the
 * graph's resources. The failure cases pin which message is reported for a dangling reference, for
 * one image identity with differing contents, and for an object or resource reusing the drawing
 * identity.
 */
#include "layer-core/drawing_invariants/authored_graph_assembly.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::authored_graph_assembly_test {
namespace {

using testing::ArtworkBuilder;

// Renders success or error as text, so a failure can be compared with the library's message
// constants.
std::string assembly_text(const Artwork& artwork) { return testing::outcome_text(assemble_authored_graph(artwork)); }

ContentRef small_photo(std::uint8_t fill) {
  return testing::photo_content(
      testing::build_source(8, 8, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8), testing::kNoLimit,
                            [fill](std::uint32_t, std::uint32_t, std::uint32_t) { return fill; })
          .value());
}

// Inserts an image object with a default affine under a fresh random identity and returns its
// handle.
AuthoredHandle add_image_object(Artwork& artwork, const ContentRef& image) {
  return artwork.image_objects.insert_object(new_random_identity(), ImageObject{image, ImageAffine{}, true, std::nullopt})
      .value();
}

TEST(AuthoredGraphAssembly, NewArtworkIsThreeNodes) {
  ArtworkBuilder builder;
  const Artwork& artwork = builder.artwork();
  AuthoredGraph graph = assemble_authored_graph(artwork).value();
  // The single output is both the graph's only output and its default, and the composition node
  // references the root stack.
  EXPECT_EQ(graph.nodes.size(), 3u);
  EXPECT_EQ(graph.outputs, std::vector{artwork.outputs.slots()[0].identity});
  EXPECT_EQ(graph.default_output, artwork.outputs.slots()[0].identity);
  EXPECT_TRUE(graph.resources.empty());
  const AuthoredNode& composition = graph.nodes.at(artwork.compositions.slots()[0].identity);
  EXPECT_EQ(composition.references, std::vector{artwork.stacks.slots()[0].identity});
}

TEST(AuthoredGraphAssembly, EmptiedDefaultOutputComesFirst) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  artwork.outputs.take_object(artwork.default_output);
  // Two faults at once, a missing default output and the drawing identity reused by a stack. The
  // missing-reference text shows the output is checked first.
  artwork.drawing_identity = artwork.stacks.slots()[0].identity;
  EXPECT_EQ(assembly_text(artwork), kMissingAuthoredReference);
}

TEST(AuthoredGraphAssembly, StackEntryNamingAnEmptySlot) {
  ArtworkBuilder builder;
  const AuthoredHandle layer = builder.add_paint_layer();
  builder.set_entries(builder.root_stack(), {layer});
  // Emptying the layer's slot after the stack lists it leaves a dangling entry.
  builder.artwork().occurrences.take_object(layer);
  EXPECT_EQ(assembly_text(builder.artwork()), kMissingAuthoredReference);
}

TEST(AuthoredGraphAssembly, SharedImageIdentityIsOneNode) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  const ContentRef image = small_photo(5);
  ContentRef equal_copy = small_photo(5);
  // Equal bytes under a shared identity count as one image.
  equal_copy.identity = image.identity;
  const AuthoredHandle first = add_image_object(artwork, image);
  const AuthoredHandle second = add_image_object(artwork, equal_copy);
  AuthoredGraph graph = assemble_authored_graph(artwork).value();
  EXPECT_EQ(graph.nodes.at(image.identity).kind, NodeKind::Image);
  EXPECT_EQ(graph.nodes.at(artwork.image_objects.slots()[first].identity).references, std::vector{image.identity});
  EXPECT_EQ(graph.nodes.at(artwork.image_objects.slots()[second].identity).references, std::vector{image.identity});
  // Six nodes: the three of a new artwork, two image objects and one shared image node.
  EXPECT_EQ(graph.nodes.size(), 6u);
  EXPECT_EQ(graph.resources.size(), 2u);  // each content's one tile
}

TEST(AuthoredGraphAssembly, OneImageIdentityWithTwoContents) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  const ContentRef image = small_photo(5);
  ContentRef other = small_photo(6);
  // Same identity but different pixels, reached through an image object and through a paint source
  // base.
  other.identity = image.identity;
  add_image_object(artwork, image);
  builder.add_paint_source(PaintBase{other, {}, false});
  EXPECT_EQ(assembly_text(artwork), kConflictingImmutableImageIdentity);
}

TEST(AuthoredGraphAssembly, ObjectUnderTheDrawingIdentity) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  // An effect object placed under the drawing's own identity clashes with the drawing node.
  artwork.effects.insert_object(artwork.drawing_identity, EffectObject{testing::program_of_kind(EffectKind::Generator), {}, std::nullopt})
      .value();
  EXPECT_EQ(assembly_text(artwork), kDuplicateArtworkIdentity);
}

TEST(AuthoredGraphAssembly, ResourceUnderTheDrawingIdentity) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  PhotoMetadata metadata;
  metadata.xmp = new_byte_content(std::vector<std::uint8_t>{1, 2, 3});
  // A metadata resource under the drawing identity gets kIdentitiesOverlap, not the duplicate
  // error an object gets.
  metadata.xmp->identity = artwork.drawing_identity;
  artwork.photo_metadata = std::make_shared<const PhotoMetadata>(std::move(metadata));
  EXPECT_EQ(assembly_text(artwork), kIdentitiesOverlap);
}

TEST(AuthoredGraphAssembly, TwoOutputsAssemble) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  Output second;
  // Assembly accepts a second output over the same root composition; composition admission rejects
  // it as outside the editable subset.
  second.source = artwork.root_composition;
  artwork.outputs.insert_object(new_random_identity(), std::move(second)).value();
  AuthoredGraph graph = assemble_authored_graph(artwork).value();
  EXPECT_EQ(graph.outputs.size(), 2u);
}

}  // namespace
}  // namespace quib::authored_graph_assembly_test
