/*
 * Tests new_artwork, the copy behaviour of Artwork, its default rendering constants and
 * check_photo_metadata_blocks. A new artwork holds exactly one stack, one composition and one
 * output, each at handle 0, with the composition's result set to the stack and the output's source
 * set to the composition. Every other table is empty. Copies share their tables until one of them
 * is written through object_mut, and that write detaches only the table it touches.
 */
#include "layer-core/artwork/artwork.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <set>

namespace quib::artwork_test {
namespace {

// A slot counts as live when its object pointer is not null.
template <typename T>
std::size_t live_objects(const HandleTable<T>& table) {
  std::size_t live = 0;
  for (const auto& slot : table.slots()) live += slot.object != nullptr;
  return live;
}

TEST(NewArtwork, SizesFromOneToTheSideLimit) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    bool valid;
  };
  // Both sides must lie in 1..131072; each refused case crosses one bound by one.
  for (const Case& c : {Case{1, 1, true}, Case{131072, 131072, true}, Case{0, 5, false}, Case{5, 0, false},
                        Case{131073, 1, false}, Case{1, 131073, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Result<Artwork> artwork = new_artwork(c.width, c.height);
    // Both outcomes are turned into text, so a failure shows the actual error.
    EXPECT_EQ(artwork ? "ok" : artwork.error(), c.valid ? "ok" : "Invalid composition size");
    if (artwork) {
      EXPECT_EQ(artwork->compositions.get(0)->size, (Extent{c.width, c.height}));
    }
  }
}

TEST(NewArtwork, OneStackCompositionAndOutputWithDefaults) {
  Artwork artwork = new_artwork(300, 200).value();
  ASSERT_EQ(artwork.stacks.slot_count(), 1u);
  EXPECT_TRUE(artwork.stacks.get(0)->entries.empty());

  ASSERT_EQ(artwork.compositions.slot_count(), 1u);
  const Composition& composition = *artwork.compositions.get(0);
  // Handle 0 in each table: the composition's result is the stack and the output's source is the
  // composition.
  EXPECT_EQ(composition.result, 0u);
  EXPECT_EQ(composition.space, WorkingSpace::Srgb);
  EXPECT_EQ(composition.depth, SampleFormat::U8);
  EXPECT_FALSE(composition.blend);
  EXPECT_FALSE(composition.resolution);

  ASSERT_EQ(artwork.outputs.slot_count(), 1u);
  const Output& output = *artwork.outputs.get(0);
  EXPECT_EQ(output.source, 0u);
  EXPECT_TRUE(output.name.empty());
  ASSERT_NE(output.context.effect_phases, nullptr);
  EXPECT_TRUE(output.context.effect_phases->empty());
  // A bit comparison also rejects -0.0f, which float equality would accept.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(output.context.value), 0u);
  EXPECT_FALSE(output.proof);

  EXPECT_EQ(artwork.root_composition, 0u);
  EXPECT_EQ(artwork.default_output, 0u);
  for (std::size_t slots : {artwork.occurrences.slot_count(), artwork.paint_sources.slot_count(),
                            artwork.image_objects.slot_count(), artwork.vector_objects.slot_count(),
                            artwork.coverage_sources.slot_count(), artwork.effects.slot_count(),
                            artwork.selections.slot_count(), artwork.guides.slot_count()})
    EXPECT_EQ(slots, 0u);
  EXPECT_FALSE(artwork.photo_metadata->exif || artwork.photo_metadata->xmp || artwork.photo_metadata->iptc);
  EXPECT_TRUE(artwork.preserved->empty());

  // A set of four shows that the three table identities and the drawing identity are all distinct.
  std::set<AuthoredIdentity> identities = {*artwork.stacks.identity_of(0), *artwork.compositions.identity_of(0),
                                           *artwork.outputs.identity_of(0), artwork.drawing_identity};
  EXPECT_EQ(identities.size(), 4u);
}

TEST(NewArtwork, DefaultsHoldTheirExactBits) {
  SdrRendition sdr;
  // Each default is checked both by its exact bits and by the expression it stands for, so a
  // rounding change in either one is caught.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(sdr.headroom), 0x40133A8Cu);
  EXPECT_EQ(sdr.headroom, static_cast<float>(std::log2(1000.0 / 203.0)));
  EXPECT_EQ(std::bit_cast<std::uint32_t>(sdr.highlight_color), 0x3E99999Au);
  EXPECT_EQ(sdr.highlight_color, 0.3f);
  EXPECT_EQ(sdr.contrast, 1.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(sdr.exposure), 0u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(sdr.balance), 0u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(kPaperPixelsPerMillimetre), 0x40279F3E7CF9F3E8u);
  EXPECT_EQ(kPaperPixelsPerMillimetre, 300.0 / 25.4);
  // The default paper's reference extent for a 3000 x 2000 composition.
  EXPECT_EQ(3000 / kPaperPixelsPerMillimetre, 254.0);
  EXPECT_EQ(2000 / kPaperPixelsPerMillimetre, 169.33333333333331);
}

TEST(NewArtwork, CopyingAnArtworkCopiesNoObject) {
  Artwork artwork = new_artwork(10, 10).value();
  Artwork copy = artwork;
  // Right after the copy, both artworks share slots, the output map and the shared_ptr fields.
  EXPECT_TRUE(copy.compositions.shares_slots_with(artwork.compositions));
  EXPECT_TRUE(copy.stacks.shares_slots_with(artwork.stacks));
  EXPECT_TRUE(copy.outputs.shares_map_with(artwork.outputs));
  EXPECT_EQ(copy.outputs.get(0), artwork.outputs.get(0));
  EXPECT_EQ(copy.photo_metadata, artwork.photo_metadata);
  EXPECT_EQ(copy.preserved, artwork.preserved);

  // Writing through the copy's object_mut detaches only its compositions: the original keeps blend
  // false and a single live composition, while the stacks stay shared.
  copy.compositions.object_mut(0)->blend = true;
  EXPECT_FALSE(artwork.compositions.get(0)->blend);
  EXPECT_TRUE(copy.stacks.shares_slots_with(artwork.stacks));
  EXPECT_EQ(live_objects(artwork.compositions), 1u);
}

TEST(PhotoMetadataBlocks, NonEmptyBlocksOfAtMost64MiBTogether) {
  // 64 MiB, that is 64 × 1024 × 1024 bytes.
  constexpr std::size_t kLimit = 67108864;
  auto block = [](std::size_t size) {
    return new_byte_content(std::make_shared<const std::vector<std::uint8_t>>(size, std::uint8_t{0x41}));
  };
  ContentRef whole = block(kLimit);
  ContentRef one = block(1);
  ContentRef empty = block(0);
  ContentRef half = block(kLimit / 2);
  struct Case {
    const char* name;
    PhotoMetadata metadata;
    const char* expected;
  };
  // The limit applies to the sum of all three blocks. Emptiness is checked before size, so the
  // last case, at 64 MiB + 1 and with an empty block, reports the empty block.
  for (const Case& c : std::vector<Case>{
           {"no blocks", PhotoMetadata{}, "ok"},
           {"exactly 64 MiB", PhotoMetadata{whole, std::nullopt, std::nullopt}, "ok"},
           {"64 MiB in two blocks", PhotoMetadata{half, half, std::nullopt}, "ok"},
           {"one byte more", PhotoMetadata{whole, std::nullopt, one}, "Photo metadata exceeds 64 MiB"},
           {"an empty XMP block", PhotoMetadata{one, empty, std::nullopt}, "Photo metadata blocks must not be empty"},
           {"emptiness before size", PhotoMetadata{whole, one, empty}, "Photo metadata blocks must not be empty"},
       }) {
    Status checked = check_photo_metadata_blocks(c.metadata);
    EXPECT_EQ(checked ? "ok" : checked.error(), std::string(c.expected)) << c.name;
  }
}

}  // namespace
}  // namespace quib::artwork_test
