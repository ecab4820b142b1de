/*
 * Checks place_photo_in_document on sources built in memory. It covers the root composition the
 * call creates, the single layer that paints from the photo, how the requested document depth
 * decides blending, and the refusal of float sources in U8 or U16 documents. It also checks that
 * drop_default_paper succeeds on a document without paper.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layer-photo/photo_project/photo_placement.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/raster/source_builder.h"

namespace quib::photo_placement_test {
namespace {

// Builds a width by height RGB source in the given sample format, pushing one identical row of
// 0x10 bytes per line. The resolution, when given, is set only after the builder finishes.
DecodedSource source_of(std::uint32_t width, std::uint32_t height, SampleFormat format,
                        std::optional<ImageResolution> resolution = std::nullopt) {
  ColorDescription description;
  description.layout = ChannelLayout::Rgb;
  description.sample_format = format;
  description.profile_assumed = true;
  SourceBuilder builder = new_source_builder(width, height, description, ~std::uint64_t{0}).value();
  std::vector<std::uint8_t> row(std::size_t{width} * source_bytes_per_pixel(description), 0x10);
  for (std::uint32_t y = 0; y < height; ++y) EXPECT_TRUE(push_source_row(builder, row));
  DecodedSource source = finish_source(std::move(builder)).value();
  if (resolution) source.resolution = *resolution;
  return source;
}

// A 600 by 300 U8 photo at 300 per inch gives a root of the same pixel size in sRGB and U8, with
// blending on and the resolution carried over. Its one stack entry is the layer named Photo,
// painting from the photo with no interpretation, and the paint target points at that layer's
// paint source.
TEST(PhotoPlacement, AnSdrPhotoBecomesAOneLayerDrawing) {
  const ImageResolution resolution{300, 1, 300, 1, ResolutionUnit::PerInch};
  auto placed = place_photo_in_document(source_of(600, 300, SampleFormat::U8, resolution), PhotoMetadata{},
                                        SharedText("Photo"), SampleFormat::U8);
  ASSERT_TRUE(placed) << placed.error();
  const Artwork& artwork = placed->artwork;
  const Composition& root = root_composition_of(*placed);
  EXPECT_EQ(root.size, (Extent{600, 300}));
  EXPECT_EQ(root.space, WorkingSpace::Srgb);
  EXPECT_EQ(root.depth, SampleFormat::U8);
  EXPECT_TRUE(root.blend);
  EXPECT_EQ(root.resolution, resolution);
  const Stack& stack = *artwork.stacks.get(root.result);
  ASSERT_EQ(stack.entries.size(), 1u);
  const Occurrence& layer = *artwork.occurrences.get(stack.entries[0]);
  EXPECT_EQ(layer.name, "Photo");
  const PaintSource& paint = *artwork.paint_sources.get(layer.content.handle);
  ASSERT_TRUE(paint.base);
  EXPECT_EQ(paint.base->image.content->photo()->width, 600u);
  EXPECT_FALSE(paint.base->interpretation);
  // Exact slot counts: two occurrence slots and one effect slot that holds nothing.
  EXPECT_EQ(artwork.occurrences.slot_count(), 2u);
  EXPECT_EQ(artwork.effects.slot_count(), 1u);
  EXPECT_EQ(artwork.effects.get(0), nullptr);
  EXPECT_EQ(placed->editing.paint_target, (PaintTarget{PaintTarget::Kind::Paint, layer.content.handle}));
}

// A U16 document blends, while F16 and F32 documents do not. An F16 source placed in a U8 or U16
// document fails with kHdrPlacementNeedsHdrDocument. Sources made without a resolution leave the
// root's resolution empty.
TEST(PhotoPlacement, DepthDecidesBlendingAndHdrNeedsAnHdrDocument) {
  struct Case {
    SampleFormat source;
    SampleFormat depth;
    std::optional<bool> blend;
  };
  const Case cases[] = {
      {SampleFormat::U16, SampleFormat::U16, true},
      {SampleFormat::F16, SampleFormat::F16, false},
      {SampleFormat::F32, SampleFormat::F32, false},
      {SampleFormat::F16, SampleFormat::U8, std::nullopt},
      {SampleFormat::F16, SampleFormat::U16, std::nullopt},
  };
  for (const Case& c : cases) {
    DecodedSource source = source_of(16, 16, c.source);
    source.description.profile_assumed = false;
    auto placed = place_photo_in_document(std::move(source), PhotoMetadata{}, SharedText("Photo"), c.depth);
    if (c.blend) {
      ASSERT_TRUE(placed) << placed.error();
      EXPECT_EQ(root_composition_of(*placed).blend, *c.blend);
      EXPECT_FALSE(root_composition_of(*placed).resolution);
    } else {
      ASSERT_FALSE(placed);
      EXPECT_EQ(placed.error(), kHdrPlacementNeedsHdrDocument);
    }
  }
}

// Dropping the default paper when the document has none still succeeds and keeps the document's
// owner value.
TEST(PhotoPlacement, DroppingThePaperWithoutPaperLeavesTheDrawing) {
  auto placed = place_photo_in_document(source_of(8, 8, SampleFormat::U8), PhotoMetadata{}, SharedText("Photo"),
                                        SampleFormat::U8);
  ASSERT_TRUE(placed);
  const std::uint64_t owner = placed->owner;
  auto again = drop_default_paper(std::move(*placed));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->owner, owner);
}

}  // namespace
}  // namespace quib::photo_placement_test
