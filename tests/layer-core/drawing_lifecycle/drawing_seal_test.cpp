/*
 * Tests how seal_drawing turns authored artwork into a Drawing, and how new_drawing builds a fresh
 * one. Sealing checks the artwork, takes a number from the process-wide document owner counter and
 * gives each drawing its own memory record. The tests read the counter with
 * peek_document_owner_counter before and after each seal, to show which failures use up a number.
 * An admission error leaves the counter untouched. A later check, such as the float blend rule,
 * fails after the number is taken. A counter at its maximum refuses every seal.
 */
#include <gtest/gtest.h>

#include <limits>

#include "layer-core/drawing/document_owner.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/drawing_lifecycle/new_drawing.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::drawing_seal_test {
namespace {

using testing::ArtworkBuilder;

// Sealing the same artwork twice gives consecutive owners and separate DocumentMemory objects with
// equal budgets. The two drawings' stacks still share slot storage with each other.
TEST(SealDrawing, EachSealTakesTheNextOwnerAndItsOwnMemoryRecord) {
  ArtworkBuilder builder;
  const Artwork artwork = builder.artwork();
  // Read before sealing, so the first seal must get exactly this value and the second this value
  // plus one.
  const std::uint64_t next = peek_document_owner_counter();
  auto first = seal_drawing(artwork);
  auto second = seal_drawing(artwork);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->owner, next);
  EXPECT_EQ(second->owner, next + 1);
  EXPECT_NE(first->memory.memory, second->memory.memory);
  EXPECT_EQ(first->memory.memory->budget(), second->memory.memory->budget());
  EXPECT_TRUE(first->artwork.stacks.shares_slots_with(second->artwork.stacks));
  // A freshly sealed drawing starts at artwork revision 0 and generation 1, with nothing targeted,
  // active or selected.
  EXPECT_EQ(first->artwork_revision, 0u);
  EXPECT_EQ(first->generation, 1u);
  EXPECT_FALSE(first->editing.paint_target || first->editing.active_occurrence);
  EXPECT_TRUE(first->editing.selected_occurrences.empty());
}

TEST(SealDrawing, AFailedSealKeepsItsOwnerNumberTaken) {
  ArtworkBuilder builder;
  Composition* root = builder.artwork().compositions.object_mut(builder.artwork().root_composition);
  // A 16-bit float root with blending on is refused, but only after the owner number has been
  // drawn.
  root->depth = SampleFormat::F16;
  root->blend = true;
  const std::uint64_t next = peek_document_owner_counter();
  auto sealed = seal_drawing(builder.artwork());
  ASSERT_FALSE(sealed);
  EXPECT_EQ(drawing_error_text(sealed.error()), "Float documents blend in linear light");
  // The counter moved by one even though no drawing came back, so the next seal gets the number
  // after it.
  EXPECT_EQ(peek_document_owner_counter(), next + 1);
}

TEST(SealDrawing, AdmissionFailsBeforeAnOwnerIsTaken) {
  ArtworkBuilder builder;
  // Root handle 7 resolves to no composition, so admission fails with InvalidArtwork.
  builder.artwork().root_composition = 7;
  const std::uint64_t next = peek_document_owner_counter();
  auto sealed = seal_drawing(builder.artwork());
  ASSERT_FALSE(sealed);
  EXPECT_TRUE(std::holds_alternative<DrawingError::InvalidArtwork>(sealed.error().variant));
  EXPECT_EQ(drawing_error_text(sealed.error()), "Missing authored reference");
  // Unlike the float case, the counter is unchanged, because admission runs before the owner is
  // taken.
  EXPECT_EQ(peek_document_owner_counter(), next);
}

TEST(SealDrawing, AnExhaustedCounterRefusesEverySeal) {
  const std::uint64_t saved = peek_document_owner_counter();
  // Forces the counter to its top value. The loop seals twice to show that the refusal repeats and
  // that the counter neither wraps to zero nor moves.
  set_document_owner_counter_for_test(std::numeric_limits<std::uint64_t>::max());
  ArtworkBuilder builder;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto sealed = seal_drawing(builder.artwork());
    ASSERT_FALSE(sealed);
    EXPECT_EQ(drawing_error_text(sealed.error()), "Document owner exhausted");
  }
  EXPECT_EQ(peek_document_owner_counter(), std::numeric_limits<std::uint64_t>::max());
  // Restores the shared counter so later tests in the process see normal numbering.
  set_document_owner_counter_for_test(saved);
}

// Builds photo content from a square RGB 8-bit source with no size limit; value() assumes the
// build succeeds.
ContentRef photo_of(std::uint32_t side) {
  return testing::photo_content(
      testing::build_source(side, side, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8),
                            testing::kNoLimit)
          .value());
}

// The last check registers every resource as a save would: two resources under one
// identity must be one.
TEST(SealDrawing, ResourcesUnderOneIdentityMustAgree) {
  const ContentRef photo = photo_of(8);
  // Takes the identity of the photo's first tile and reuses it for the XMP bytes, so two resources
  // with different descriptors share one identity.
  const AuthoredIdentity tile = photo.content->photo()->tiles.begin()->second->uuid;
  PhotoMetadata metadata;
  metadata.xmp = byte_content_with_identity(tile, std::make_shared<const std::vector<std::uint8_t>>(4, 'x'));
  auto sealed = seal_drawing(testing::photo_artwork(photo, metadata));
  ASSERT_FALSE(sealed);
  EXPECT_TRUE(std::holds_alternative<DrawingError::InvalidArtwork>(sealed.error().variant));
  EXPECT_EQ(drawing_error_text(sealed.error()),
            "Conflicting immutable resource identity " + tile.hex() + " (quib.photo-metadata/1): descriptor differs");
  // The same photo without the clashing metadata seals, showing that the conflict alone caused the
  // failure.
  EXPECT_TRUE(seal_drawing(testing::photo_artwork(photo)));
}

TEST(NewDrawing, HoldsAnEmptyPaintLayerAboveThePaper) {
  const AuthoredIdentity identity = new_random_identity();
  // 3000 by 2000, with layer names Paint and Paper; stack entry 0 is the paint layer and entry 1
  // the paper.
  const Drawing drawing = new_drawing(3000, 2000, identity, SharedText("Paint"), SharedText("Paper"));
  const Artwork& artwork = drawing.artwork;
  EXPECT_EQ(artwork.drawing_identity, identity);
  const Composition& root = root_composition_of(drawing);
  EXPECT_EQ(root.size, (Extent{3000, 2000}));
  const Stack& stack = *artwork.stacks.get(root.result);
  ASSERT_EQ(stack.entries.size(), 2u);
  const Occurrence& paint_layer = *artwork.occurrences.get(stack.entries[0]);
  const Occurrence& paper_layer = *artwork.occurrences.get(stack.entries[1]);
  EXPECT_EQ(paint_layer.content.kind, ContentKind::Paint);
  EXPECT_EQ(paint_layer.name, "Paint");
  EXPECT_EQ(paper_layer.content.kind, ContentKind::Effect);
  EXPECT_EQ(paper_layer.name, "Paper");
  EXPECT_TRUE(paint_layer.visible && !paint_layer.locked && !paint_layer.alpha_locked && !paint_layer.reference);
  EXPECT_EQ(paint_layer.opacity, 1.0f);

  const PaintSource& source = *artwork.paint_sources.get(paint_layer.content.handle);
  EXPECT_EQ(source.domain, (Extent{3000, 2000}));
  EXPECT_FALSE(source.base);
  ASSERT_TRUE(source.pending_edits);
  EXPECT_TRUE(source.pending_edits->empty());
  // The result and the value inside it must both be present, and that revision holds no planes. A
  // new paint source therefore starts with an empty published raster that records
  // kNewRasterSizeFigure.
  auto revision = published_revision(*source.tiles.raster);
  ASSERT_TRUE(revision && *revision);
  EXPECT_TRUE((**revision)->planes.empty());
  EXPECT_EQ(source.tiles.raster->size_figure, kNewRasterSizeFigure);

  const EffectObject& paper = *artwork.effects.get(paper_layer.content.handle);
  EXPECT_EQ(paper.program->id, "paper");
  ASSERT_TRUE(paper.spatial);
  // The paper's spatial size keeps the drawing's proportions: 254 × 2000 / 3000 = 169.333…, the
  // height checked next.
  EXPECT_EQ(paper.spatial->width, 254.0);
  EXPECT_EQ(paper.spatial->height, 169.33333333333331);

  // The paint occurrence, the active occurrence, the paint target and the one-entry selection all
  // point at the paint layer.
  EXPECT_EQ(drawing.editing.paint_occurrence, stack.entries[0]);
  EXPECT_EQ(drawing.editing.active_occurrence, stack.entries[0]);
  EXPECT_EQ(drawing.editing.paint_target, (PaintTarget{PaintTarget::Kind::Paint, paint_layer.content.handle}));
  EXPECT_EQ(drawing.editing.selected_occurrences, std::set<AuthoredHandle>{stack.entries[0]});
}

TEST(NewDrawing, TheSmallestAndLargestSidesSeal) {
  // Sides of 1 and 131072 both seal, the root keeps the exact square size, and an empty paper name
  // is accepted.
  for (std::uint32_t side : {1u, 131072u}) {
    const Drawing drawing = new_drawing(side, side, new_random_identity(), SharedText("Photo"), SharedText(""));
    EXPECT_EQ(root_composition_of(drawing).size, (Extent{side, side}));
  }
}

}  // namespace
}  // namespace quib::drawing_seal_test
