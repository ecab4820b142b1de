/*
 * Tests the drawing invariants through seal_drawing. Each InvariantCase changes a fresh
 * ArtworkBuilder artwork, usually at or one step past a limit, and compares the seal's verdict
 * text with the expected one. Helpers make a paint, paper effect, selection or masked layer the
 * sole root-stack entry, or add photo content, so each case changes one rule. Two further tests
 * seal a valid artwork first and then change the drawing, because the seal's graph assembly would
 * refuse those faults before check_drawing_invariants could name them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "layer-core/artwork/effect_object.h"
#include "layer-core/drawing_invariants/drawing_invariants.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/effect_catalogs/builtin_catalogs.h"
#include "layer-core/effect_catalogs/effect_catalog.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::drawing_invariants_test {
namespace {

using testing::ArtworkBuilder;

// The seal's verdict on an artwork: "ok" or the display text of its error.
std::string seal_outcome(const Artwork& artwork) {
  auto sealed = seal_drawing(artwork);
  return sealed ? "ok" : drawing_error_text(sealed.error());
}

Composition& root_of(ArtworkBuilder& builder) {
  // Mutates the builder's artwork in place through the root composition handle.
  return *builder.artwork().compositions.object_mut(builder.artwork().root_composition);
}

// A paint layer in the root stack; gives the occurrence.
Occurrence& paint_layer(ArtworkBuilder& builder) {
  const AuthoredHandle layer = builder.add_paint_layer();
  // Sets the root stack's entries to this layer alone.
  builder.set_entries(builder.root_stack(), {layer});
  return *builder.artwork().occurrences.object_mut(layer);
}

AuthoredHandle paper_effect(ArtworkBuilder& builder) {
  const EffectDefinition* paper = find_catalog_entry(builtin_filter_catalog(), "paper");
  // Inserts the built-in "paper" filter, with its defaults, as an effect object under a new random
  // identity.
  return builder.artwork().effects.insert_object(new_random_identity(),
                                                 new_effect_object(effect_with_defaults(paper->program), 64, 64))
      .value();
}

AuthoredHandle paper_layer(ArtworkBuilder& builder, PixelOffset offset) {
  Occurrence occurrence;
  // Effect content with the given offset; any nonzero offset makes the seal refuse the layer.
  occurrence.content = {ContentKind::Effect, paper_effect(builder)};
  occurrence.offset = offset;
  const AuthoredHandle layer = builder.add_occurrence(occurrence);
  builder.set_entries(builder.root_stack(), {layer});
  return layer;
}

Occurrence& selection_layer(ArtworkBuilder& builder) {
  const AuthoredHandle layer = builder.add_selection_layer();
  builder.set_entries(builder.root_stack(), {layer});
  return *builder.artwork().occurrences.object_mut(layer);
}

AuthoredHandle masked_layer(ArtworkBuilder& builder, std::int64_t mask_x) {
  const AuthoredHandle layer = builder.add_paint_layer();
  builder.set_entries(builder.root_stack(), {layer});
  // The mask's x offset is the only varied value; each call adds a new coverage source.
  builder.artwork().occurrences.object_mut(layer)->mask =
      OccurrenceMask{builder.add_coverage_source(), true, false, false, PixelOffset{mask_x, 0}};
  return layer;
}

std::vector<Ruler> rulers(std::size_t count) {
  std::vector<Ruler> list(count);
  for (Ruler& ruler : list) {
    ruler.id = new_random_identity();
    // Two guides of 600 such rulers give 1200, which one case expects to be too many.
    ruler.second = RulerPoint{10, 10};
  }
  return list;
}

ContentRef small_photo(std::uint8_t seed) {
  DecodedSource source = testing::build_source(8, 8, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8),
                                               testing::kNoLimit, [seed](std::uint32_t x, std::uint32_t, std::uint32_t) {
                                                 // Each pixel is x + seed, so seeds 1 and 2 give
                                                 // different contents.
                                                 return static_cast<std::uint8_t>(x + seed);
                                               }).value();
  return new_raster_content(std::make_shared<const DecodedSource>(std::move(source)));
}

struct InvariantCase {
  const char* name;
  std::function<void(ArtworkBuilder&)> change;
  std::string expected;
};

TEST(DrawingInvariants, EdgeCasesOfEachRule) {
  // Offsets of exactly plus or minus 2^24 pass; one beyond either end fails.
  constexpr std::int64_t kLimit = 16777216;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const InvariantCase cases[] = {
      {"composition 131072 x 1", [](auto& b) { root_of(b).size = {131072, 1}; }, "ok"},
      {"composition 0 x 10", [](auto& b) { root_of(b).size = {0, 10}; }, "Invalid source extent"},
      {"composition 131073 x 10", [](auto& b) { root_of(b).size = {131073, 10}; }, "Invalid source extent"},
      {"U16 blending perceptually", [](auto& b) { root_of(b).depth = SampleFormat::U16, root_of(b).blend = true; }, "ok"},
      {"F16 blending perceptually", [](auto& b) { root_of(b).depth = SampleFormat::F16, root_of(b).blend = true; },
       "Float documents blend in linear light"},
      {"F32 in linear light", [](auto& b) { root_of(b).depth = SampleFormat::F32; }, "ok"},
      {"resolution with a zero", [](auto& b) { root_of(b).resolution = ImageResolution{72, 1, 0, 1, ResolutionUnit::PerInch}; },
       "Image resolution must have positive numerators and denominators"},
      {"opacity 1.0000001", [](auto& b) { paint_layer(b).opacity = std::nextafter(1.0f, 2.0f); }, "Invalid occurrence value"},
      {"opacity NaN", [nan](auto& b) { paint_layer(b).opacity = nan; }, "Invalid occurrence value"},
      {"opacity -0.0", [](auto& b) { paint_layer(b).opacity = -0.0f; }, "ok"},
      {"name of 4096 bytes", [](auto& b) { paint_layer(b).name = SharedText(std::string(4096, 'n')); }, "ok"},
      {"name of 4097 bytes", [](auto& b) { paint_layer(b).name = SharedText(std::string(4097, 'n')); },
       "Invalid occurrence value"},
      {"offset at the range's ends", [](auto& b) { paint_layer(b).offset = {kLimit, -kLimit}; }, "ok"},
      {"offset beyond the range", [](auto& b) { paint_layer(b).offset = {kLimit + 1, 0}; },
       "A layer offset exceeds the editor's range"},
      {"offset beyond the range through its group",
       [](auto& b) {
         Occurrence layer;
         layer.content = {ContentKind::Paint, b.add_paint_source()};
         // Each offset alone is in range, but layer and group together reach 20000000, past
         // kLimit, so the case expects the offsets to be added along the group.
         layer.offset = {10000000, 0};
         const AuthoredHandle group = b.add_group({b.add_occurrence(layer)});
         b.artwork().occurrences.object_mut(group)->offset = {10000000, 0};
         b.set_entries(b.root_stack(), {group});
       },
       "A layer offset exceeds the editor's range"},
      {"mask offset at the range's end", [](auto& b) { masked_layer(b, kLimit); }, "ok"},
      {"mask offset beyond the range", [](auto& b) { masked_layer(b, kLimit + 1); }, "A layer offset exceeds the editor's range"},
      {"mask offset below the range", [](auto& b) { masked_layer(b, -kLimit - 1); }, "A layer offset exceeds the editor's range"},
      {"alpha lock on a group",
       [](auto& b) {
         const AuthoredHandle group = b.add_group({});
         // Alpha lock is refused on a group.
         b.artwork().occurrences.object_mut(group)->alpha_locked = true;
         b.set_entries(b.root_stack(), {group});
       },
       "Only paint layers lock transparency"},
      {"pass through on a paint layer", [](auto& b) { paint_layer(b).blend = BlendMode::PassThrough; },
       "Only groups can use Pass Through"},
      {"paper effect layer", [](auto& b) { paper_layer(b, {}); }, "ok"},
      {"effect layer with an offset", [](auto& b) { paper_layer(b, {1, 0}); }, "Effects and selections have no layer offset"},
      {"paper extent 131072.5",
       [](auto& b) {
         const AuthoredHandle layer = paper_layer(b, {});
         const AuthoredHandle effect = b.artwork().occurrences.get(layer)->content.handle;
         // Exceeds 131072 by only a fraction, and it is still refused.
         b.artwork().effects.object_mut(effect)->spatial->width = 131072.5;
       },
       "Invalid effect reference extent"},
      {"paper without its spatial reference",
       [](auto& b) {
         const AuthoredHandle effect = b.artwork().occurrences.get(paper_layer(b, {}))->content.handle;
         b.artwork().effects.object_mut(effect)->spatial.reset();
       },
       "Missing or unexpected effect spatial reference"},
      {"locked selection layer", [](auto& b) { selection_layer(b).locked = true; }, "ok"},
      {"half opaque selection layer", [](auto& b) { selection_layer(b).opacity = 0.5f; }, "Selection Layers cannot contain artwork"},
      {"hidden selection layer", [](auto& b) { selection_layer(b).visible = false; }, "Selection Layers cannot contain artwork"},
      {"output phase of an empty effect slot",
       [](auto& b) {
         // Phase 0.5 for effect slot 3, which the case name calls empty.
         b.artwork().outputs.object_mut(b.artwork().default_output)->context.effect_phases =
             std::make_shared<const std::vector<EffectPhase>>(std::vector<EffectPhase>{{3, 0.5f}});
       },
       "Invalid output context"},
      {"output value NaN",
       [nan](auto& b) { b.artwork().outputs.object_mut(b.artwork().default_output)->context.value = nan; },
       "Invalid output context"},
      {"SDR exposure out of range",
       [](auto& b) { b.artwork().outputs.object_mut(b.artwork().default_output)->sdr.exposure = 13; },
       "Invalid SDR rendition"},
      {"paper simulated without black ink",
       [](auto& b) {
         ProofSettings proof;
         proof.simulate_paper = true;
         // Simulating paper with black-ink simulation off is refused.
         proof.simulate_black_ink = false;
         b.artwork().outputs.object_mut(b.artwork().default_output)->proof = proof;
       },
       "Invalid proof recipe"},
      {"two guides of 600 rulers",
       [](auto& b) {
         b.artwork().guides.insert_object(new_random_identity(), Guides{rulers(600)}).value();
         b.artwork().guides.insert_object(new_random_identity(), Guides{rulers(600)}).value();
       },
       "Too many rulers"},
      {"two bases sharing one identity and content",
       [](auto& b) {
         const ContentRef photo = small_photo(1);
         // The root entries are cleared, so only the two sources remain.
         b.set_entries(b.root_stack(), {});
         b.add_paint_source(PaintBase{photo, {}, false});
         // The same ContentRef twice: one identity with identical content is accepted.
         b.add_paint_source(PaintBase{photo, {}, false});
       },
       "ok"},
      {"one identity for two contents",
       [](auto& b) {
         const ContentRef photo = small_photo(1);
         ContentRef other = small_photo(2);
         // other keeps its different pixels but takes photo's identity, so one identity names two
         // contents.
         other.identity = photo.identity;
         b.add_paint_source(PaintBase{photo, {}, false});
         b.add_paint_source(PaintBase{other, {}, false});
       },
       "Conflicting immutable image identity"},
  };
  for (const InvariantCase& c : cases) {
    // A fresh builder for each case, so the cases share no state.
    ArtworkBuilder builder;
    c.change(builder);
    EXPECT_EQ(seal_outcome(builder.artwork()), c.expected) << c.name;
  }
}

// Sealing assembles the authored graph first, which refuses a mask of an empty slot; the
// invariants still name the missing coverage source of a drawing changed afterwards.
TEST(DrawingInvariants, AMaskOfAnEmptyCoverageSlotMissesItsTarget) {
  ArtworkBuilder builder;
  const AuthoredHandle layer = masked_layer(builder, 0);
  Drawing drawing = seal_drawing(builder.artwork()).value();
  // No coverage source exists in slot 5; the expected text names the kind and the slot of the
  // missing target.
  drawing.artwork.occurrences.object_mut(layer)->mask->source = 5;
  DrawingStatus status = check_drawing_invariants(drawing);
  ASSERT_FALSE(status);
  EXPECT_EQ(drawing_error_text(status.error()), "source target Coverage(5) does not exist");
}

// Graph assembly refuses a resource under an object identity before the invariants run; a
// drawing changed afterwards meets the invariants' own overlap check.
TEST(DrawingInvariants, ATileUnderAnObjectIdentityOverlaps) {
  Drawing drawing = seal_drawing(testing::photo_artwork(small_photo(1))).value();
  Artwork& artwork = drawing.artwork;
  PaintSource& source = *artwork.paint_sources.object_mut(0);
  // The first tile of the photo content takes the identity of occurrence slot 0, so an object and
  // a resource share one identity.
  source.base->image = testing::with_first_tile_identity(source.base->image, artwork.occurrences.slots()[0].identity);
  DrawingStatus status = check_drawing_invariants(drawing);
  ASSERT_FALSE(status);
  EXPECT_TRUE(std::holds_alternative<DrawingError::InvalidArtwork>(status.error().variant));
  EXPECT_EQ(drawing_error_text(status.error()), "Object and resource identities overlap");
  // Sealing the changed artwork again fails earlier, in graph assembly, with the duplicate error
  // instead of the overlap.
  EXPECT_EQ(seal_outcome(artwork), "Duplicate authored identity");
}

}  // namespace
}  // namespace quib::drawing_invariants_test
