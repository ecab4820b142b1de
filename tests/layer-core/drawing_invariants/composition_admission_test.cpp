/*
 * Tests admit_composition. It fails with the graph assembly's message when assembly fails;
 * otherwise it checks the root stack and each group's stack against layering rules and returns an
 * AdmittedScene. That scene records placement order, parent groups, containing stacks, clipping
 * runs and effect attachments. Stacks are given top first. A run of Clip entries needs an isolated
 * base below it, and Effect entries attach adjustments to a target below them. Each StackRules
 * case names the error constant a small stack should give, or "ok". layer_origin, mask_origin and
 * paint_target_extent then read the scene and artwork.
 */
#include "layer-core/drawing_invariants/composition_admission.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/layer-core/artwork/artwork_builder.h"

namespace quib::composition_admission_test {
namespace {

using testing::ArtworkBuilder;

// Success renders as "ok" and failure as its message, matching the expected strings in the cases.
std::string admission_text(const Artwork& artwork) { return testing::outcome_text(admit_composition(artwork)); }

TEST(CompositionAdmission, PhotoOverPaperAdmits) {
  ArtworkBuilder builder;
  const AuthoredHandle photo = builder.add_paint_layer();
  const AuthoredHandle paper = builder.add_effect_layer(EffectKind::Generator);
  // Placement follows entry order, top first, so the paper sits at position 1.
  builder.set_entries(builder.root_stack(), {photo, paper});
  AdmittedScene scene = admit_composition(builder.artwork()).value();
  EXPECT_EQ(scene.placed, (std::vector<std::uint32_t>{photo, paper}));
  EXPECT_EQ(scene.placed_position[paper], 1u);
  EXPECT_EQ(scene.containing_stack[photo], builder.root_stack());
  EXPECT_FALSE(scene.parent_group[photo]);
  EXPECT_FALSE(scene.clip_base[photo]);
  // Paint source 0 is recorded as used by the photo layer.
  EXPECT_EQ(scene.paint_source_user[0], photo);
  const Artwork& artwork = builder.artwork();
  // known_identities covers the drawing, the placed occurrences and the effect objects reached.
  EXPECT_TRUE(scene.known_identities.contains(artwork.drawing_identity));
  EXPECT_TRUE(scene.known_identities.contains(*artwork.occurrences.identity_of(paper)));
  EXPECT_TRUE(scene.known_identities.contains(*artwork.effects.identity_of(0)));
}

TEST(CompositionAdmission, ClippingRunsAndAttachedEffects) {
  ArtworkBuilder builder;
  const AuthoredHandle base = builder.add_paint_layer();
  const AuthoredHandle first = builder.add_paint_layer(Attachment::Clip);
  const AuthoredHandle second = builder.add_paint_layer(Attachment::Clip);
  const AuthoredHandle on_second = builder.add_effect_layer(EffectKind::Adjustment, Attachment::Effect);
  const AuthoredHandle also_on_second = builder.add_effect_layer(EffectKind::Adjustment, Attachment::Effect);
  // Top first: two effects over the second clip, then the first clip, then the base.
  builder.set_entries(builder.root_stack(), {also_on_second, on_second, second, first, base});
  AdmittedScene scene = admit_composition(builder.artwork()).value();
  EXPECT_EQ(scene.clip_base[first], base);
  EXPECT_EQ(scene.clip_base[second], base);
  // clipped lists the run bottom up. attachments list effects from the one nearest the target
  // upward, and the effect stacked on another effect still targets second.
  EXPECT_EQ(scene.clipped[base], (std::vector<std::uint32_t>{first, second}));
  EXPECT_EQ(scene.attached_to[on_second], second);
  EXPECT_EQ(scene.attached_to[also_on_second], second);
  EXPECT_EQ(scene.attachments[second], (std::vector<std::uint32_t>{on_second, also_on_second}));
  // Attached effects are not part of the clipping run.
  EXPECT_FALSE(scene.clip_base[on_second]);
}

// Each case builds a root stack (listed top first) from a builder and names the verdict.
struct StackCase {
  const char* name;
  // Builds the layers through the test's own builder and returns the root entries, top first.
  std::function<std::vector<AuthoredHandle>(ArtworkBuilder&)> entries;
  const char* expected;
};

class StackRules : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackRules, Verdict) {
  ArtworkBuilder builder;
  builder.set_entries(builder.root_stack(), GetParam().entries(builder));
  EXPECT_EQ(admission_text(builder.artwork()), GetParam().expected);
}

using B = ArtworkBuilder;
constexpr EffectKind kAdjustment = EffectKind::Adjustment;
constexpr EffectKind kGenerator = EffectKind::Generator;
constexpr Attachment kClip = Attachment::Clip;
constexpr Attachment kEffect = Attachment::Effect;

// The cases show these rules. A clip fails with nothing below it, over a generator or over a
// pass-through group, but it may rest on an isolated group. Pass-through groups and adjustments
// may not clip, but a generator may. Attached effects need paint-like content below their chain.
// Selection layers never attach, and only adjustments attach.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackRules,
    ::testing::Values(
        StackCase{"ClipAtTheBottom", [](B& b) { return std::vector{b.add_paint_layer(kClip)}; },
                  kClippedContentNeedsBase},
        StackCase{"ClipOverGenerator",
                  [](B& b) { return std::vector{b.add_paint_layer(kClip), b.add_effect_layer(kGenerator)}; },
                  kClippedContentNeedsBase},
        StackCase{"ClipOverPassThroughGroup",
                  [](B& b) {
                    // The pass-through group is no base, even though it holds a paint layer.
                    return std::vector{b.add_paint_layer(kClip),
                                       b.add_group({b.add_paint_layer()}, BlendMode::PassThrough)};
                  },
                  kClippedContentNeedsBase},
        StackCase{"ClipOverIsolatedGroup",
                  [](B& b) { return std::vector{b.add_paint_layer(kClip), b.add_group({b.add_paint_layer()})}; },
                  "ok"},
        StackCase{"PassThroughGroupCannotClip",
                  [](B& b) {
                    // It is rejected for its blend mode, although a paint layer base lies below.
                    return std::vector{b.add_group({}, BlendMode::PassThrough, kClip), b.add_paint_layer()};
                  },
                  kOnlyIsolatedContentClips},
        StackCase{"StackAdjustmentSplitsRun",
                  [](B& b) {
                    // An unattached adjustment between the clip and the paint layer ends the run,
                    // so the error reports a split run rather than a missing base.
                    return std::vector{b.add_paint_layer(kClip), b.add_effect_layer(kAdjustment),
                                       b.add_paint_layer()};
                  },
                  kStackAdjustmentSplitsRun},
        StackCase{"StackAdjustmentBeforeAttachedEffect",
                  [](B& b) {
                    // An unattached adjustment cannot be the target of the attached one above it.
                    return std::vector{b.add_effect_layer(kAdjustment, kEffect), b.add_effect_layer(kAdjustment),
                                       b.add_paint_layer()};
                  },
                  kAttachedEffectNeedsTarget},
        StackCase{"SelectionLayerInsideClippingRun",
                  [](B& b) {
                    // A selection layer between a clip and its base does not break the run.
                    return std::vector{b.add_paint_layer(kClip), b.add_selection_layer(), b.add_paint_layer()};
                  },
                  "ok"},
        StackCase{"SelectionLayerUnderAttachedEffect",
                  [](B& b) {
                    // A selection layer still cannot serve as the target of an attached effect.
                    return std::vector{b.add_effect_layer(kAdjustment, kEffect), b.add_selection_layer(),
                                       b.add_paint_layer()};
                  },
                  kAttachedEffectNeedsTarget},
        StackCase{"GeneratorJoinsClippingRun",
                  [](B& b) { return std::vector{b.add_effect_layer(kGenerator, kClip), b.add_paint_layer()}; },
                  "ok"},
        StackCase{"NothingAttachesToClippedGenerator",
                  [](B& b) {
                    // A generator that joins a run as a clip does not take attachments.
                    return std::vector{b.add_effect_layer(kAdjustment, kEffect), b.add_effect_layer(kGenerator, kClip),
                                       b.add_paint_layer()};
                  },
                  kAttachedEffectNeedsTarget},
        StackCase{"SelectionLayerCannotAttach",
                  [](B& b) { return std::vector{b.add_selection_layer(kClip), b.add_paint_layer()}; },
                  kSelectionLayersCannotAttach},
        StackCase{"GeneratorCannotAttach",
                  [](B& b) { return std::vector{b.add_effect_layer(kGenerator, kEffect), b.add_paint_layer()}; },
                  kOnlyAdjustmentsAttach},
        StackCase{"AdjustmentCannotClip",
                  [](B& b) { return std::vector{b.add_effect_layer(kAdjustment, kClip), b.add_paint_layer()}; },
                  kOnlyIsolatedContentClips},
        StackCase{"EffectOnPaintLayer",
                  [](B& b) { return std::vector{b.add_effect_layer(kAdjustment, kEffect), b.add_paint_layer()}; },
                  "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CompositionAdmission, StacksInsideGroupsFollowTheRules) {
  ArtworkBuilder builder;
  // The rules hold inside a group's own stack: the lone clip there has no base, even though the
  // group itself is fine in the root stack.
  builder.set_entries(builder.root_stack(), {builder.add_group({builder.add_paint_layer(kClip)})});
  EXPECT_EQ(admission_text(builder.artwork()), kClippedContentNeedsBase);
}

TEST(CompositionAdmission, RootCompositionMustBeLive) {
  // Graph assembly sees the missing root before the admission's own test does.
  ArtworkBuilder beyond;
  // Handle 1 lies past the only composition slot, while the second builder keeps slot 0 but
  // empties it; both give the same text.
  beyond.artwork().root_composition = 1;
  EXPECT_EQ(admission_text(beyond.artwork()), "Missing authored reference");
  ArtworkBuilder emptied;
  emptied.artwork().compositions.take_object(0);
  EXPECT_EQ(admission_text(emptied.artwork()), "Missing authored reference");
}

TEST(CompositionAdmission, ValidArtworkOutsideTheEditableSubset) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  Output second;
  second.source = artwork.root_composition;
  artwork.outputs.insert_object(new_random_identity(), std::move(second)).value();
  // Two outputs assemble into a valid graph, but they are outside the subset admission accepts.
  EXPECT_EQ(admission_text(artwork), kOutsideEditableSubset);
}

TEST(CompositionAdmission, GroupsArePlacedDepthFirst) {
  ArtworkBuilder builder;
  const AuthoredHandle a = builder.add_paint_layer();
  const AuthoredHandle c = builder.add_paint_layer();
  const AuthoredHandle d = builder.add_paint_layer();
  const AuthoredHandle g = builder.add_group({c, d});
  const AuthoredHandle b = builder.add_paint_layer();
  builder.set_entries(builder.root_stack(), {a, g, b});
  Artwork& artwork = builder.artwork();
  artwork.occurrences.object_mut(c)->offset = {3, -4};
  artwork.occurrences.object_mut(g)->offset = {10, 20};
  AdmittedScene scene = admit_composition(artwork).value();
  // Depth first: a group is placed before its children, and its children before the next root
  // entry.
  EXPECT_EQ(scene.placed, (std::vector<std::uint32_t>{a, g, c, d, b}));
  EXPECT_EQ(scene.parent_group[c], g);
  EXPECT_EQ(scene.parent_group[d], g);
  EXPECT_FALSE(scene.parent_group[b]);
  // A child's containing stack is its group's content stack, not the root.
  EXPECT_EQ(scene.containing_stack[c], artwork.occurrences.get(g)->content.handle);
  // c adds its group's offset to its own: {3, -4} + {10, 20} = {13, 16}. The group has no parent,
  // and no occurrence at all gives {0, 0}.
  EXPECT_EQ(layer_origin(artwork, scene, c), (PixelOffset{13, 16}));
  EXPECT_EQ(layer_origin(artwork, scene, g), (PixelOffset{10, 20}));
  EXPECT_EQ(layer_origin(artwork, scene, std::nullopt), (PixelOffset{0, 0}));
}

TEST(CompositionAdmission, MaskOriginsFollowLinkAndGroups) {
  ArtworkBuilder builder;
  const AuthoredHandle layer = builder.add_paint_layer();
  const AuthoredHandle mask_source = builder.add_coverage_source();
  const AuthoredHandle group = builder.add_group({layer});
  const AuthoredHandle unmasked = builder.add_paint_layer();
  builder.set_entries(builder.root_stack(), {group, unmasked});
  Artwork& artwork = builder.artwork();
  Occurrence& masked = *artwork.occurrences.object_mut(layer);
  masked.offset = {1, 2};
  // Unlinked, the mask's {100, 200} gets only the group's {10, 20}, giving {110, 220}. Once
  // linked, the layer's own {1, 2} is added too, giving {111, 222}.
  masked.mask = OccurrenceMask{mask_source, true, false, false, {100, 200}};
  artwork.occurrences.object_mut(group)->offset = {10, 20};
  AdmittedScene scene = admit_composition(artwork).value();
  EXPECT_EQ(scene.mask_user[mask_source], layer);
  EXPECT_EQ(mask_origin(artwork, scene, layer), (PixelOffset{110, 220}));
  artwork.occurrences.object_mut(layer)->mask->linked = true;
  EXPECT_EQ(mask_origin(artwork, scene, layer), (PixelOffset{111, 222}));
  // A layer without a mask, and handle 99, which names no occurrence, both give no origin.
  EXPECT_FALSE(mask_origin(artwork, scene, unmasked));
  EXPECT_FALSE(mask_origin(artwork, scene, 99));
}

TEST(CompositionAdmission, PaintTargetExtents) {
  ArtworkBuilder builder(30, 40);
  const AuthoredHandle paint = builder.add_paint_source();
  Artwork& artwork = builder.artwork();
  artwork.paint_sources.object_mut(paint)->domain = {5, 6};
  // A Paint target reports its source's domain. The Selection and Coverage targets here report the
  // artwork's 30 x 40 whatever handle they carry.
  EXPECT_EQ(paint_target_extent(artwork, {PaintTarget::Kind::Paint, paint}), (Extent{5, 6}));
  EXPECT_EQ(paint_target_extent(artwork, {PaintTarget::Kind::Selection, paint}), (Extent{30, 40}));
  EXPECT_EQ(paint_target_extent(artwork, {PaintTarget::Kind::Coverage, 7}), (Extent{30, 40}));
}

}  // namespace
}  // namespace quib::composition_admission_test
