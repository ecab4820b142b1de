/*
 * Tests that encode_record_change turns authored objects (compositions, occurrences, stacks,
 * guides, outputs and effect objects) into records, or refuses them with a message. Each case
 * builds an artwork with ArtworkBuilder and edits one object. It encodes that object with a fresh
 * package inventory and compares one string against the expected one: the JSON text of the
 * record's "data" member, or the error text. Identities are random on every run, so expected
 * strings hold {NAME} placeholders, and with_identities fills them from the identity at a known
 * table slot. The expected texts leave out fields at their defaults and list keys in sorted order.
 */
#include "layer-core/record_encoding/authored_record_encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/effect_model/effect_test_support.h"
#include "tests/layer-core/package_records/package_json_text.h"

namespace quib::authored_record_encoding_test {
namespace {

using testing::ArtworkBuilder;
using testing::json_text;

// The "data" text of the record of one object, or the encoder's error.
template <typename T>
std::string data_text(const Artwork& artwork, const HandleTable<T>& table, AuthoredHandle handle) {
  // A new inventory on each call keeps resources from one encoding out of the next. The Package
  // context is the one that refuses custom effect programs, as EffectObjectRecord below shows.
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  CancelFlag cancel;
  Result<PackageJson> record = encode_record_change(artwork, object_change(table, handle), inventory, cancel);
  // Success and failure both collapse to one string, so a single EXPECT_EQ checks either outcome;
  // only the "data" member is compared and the rest of the record is ignored.
  return record ? json_text(*record->find("data")) : record.error();
}

// {NAME} of the text replaced by the hex digits of the named identity.
std::string with_identities(std::string text, const std::map<std::string, AuthoredIdentity>& names) {
  // Each placeholder is searched for again from the start after every replacement, so repeated
  // uses are all filled. The length replaced is the name plus its two braces, for example 7
  // characters for "{STACK}".
  for (const auto& [name, identity] : names)
    for (std::size_t at = text.find("{" + name + "}"); at != std::string::npos; at = text.find("{" + name + "}"))
      text.replace(at, name.size() + 2, identity.hex());
  return text;
}

// The builder's size becomes the composition's pixel size, and the composition's result points at
// the "color" port of stack slot 0.
TEST(CompositionRecord, ColourSettingsAndBlending) {
  ArtworkBuilder builder(1920, 1080);
  Artwork& artwork = builder.artwork();
  const std::map<std::string, AuthoredIdentity> names = {{"STACK", artwork.stacks.slots()[0].identity}};
  const std::string result = with_identities(R"("result":{"object":{"ref":"{STACK}"},"port":"color"})", names);
  // With default colour settings and blending, only the result and size are written.
  EXPECT_EQ(data_text(artwork, artwork.compositions, 0), "{" + result + R"(,"size":[1920,1080]})");
  Composition& composition = *artwork.compositions.object_mut(0);
  composition.space = WorkingSpace::DisplayP3;
  composition.depth = SampleFormat::U16;
  composition.blend = true;
  // Turning blending on is written as "perceptual", and a non-default space or depth adds a
  // "color" object.
  EXPECT_EQ(data_text(artwork, artwork.compositions, 0),
            R"({"blend":"perceptual","color":{"depth":"u16","space":"display_p3"},)" + result + R"(,"size":[1920,1080]})");
  artwork.compositions.object_mut(0)->depth = SampleFormat::F16;
  // A floating-point depth combined with blending on is refused.
  EXPECT_EQ(data_text(artwork, artwork.compositions, 0), "Floating compositions require linear light blending");
  // Blending is switched off first, so the error that follows comes from the zero height and not
  // from the F16 depth.
  artwork.compositions.object_mut(0)->blend = false;
  artwork.compositions.object_mut(0)->size.height = 0;
  EXPECT_EQ(data_text(artwork, artwork.compositions, 0), "Pixel size must be positive");
}

TEST(AuthoredRecords, RootCompositionComesFirst) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  const AuthoredHandle group = builder.add_group({});
  artwork.root_composition = 5;
  // Handle 5 names no composition. Encoding an unrelated group still fails with
  // kMissingRootComposition, so the root composition is checked before the object itself.
  EXPECT_EQ(data_text(artwork, artwork.occurrences, group), kMissingRootComposition);
  artwork.root_composition = 0;
  // A change whose object pointer is null stands for a removal, and such changes cannot be
  // encoded.
  RecordChange removed = ObjectChange<Stack>{new_random_identity(), 0, nullptr};
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  EXPECT_EQ(encode_record_change(artwork, removed, inventory, CancelFlag{}).error(), kCannotEncodeRemovedRecord);
}

TEST(StackRecord, EntriesOrEmptyData) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  // A stack with no entries encodes as an empty object.
  EXPECT_EQ(data_text(artwork, artwork.stacks, 0), "{}");
  const AuthoredHandle top = builder.add_paint_layer();
  const AuthoredHandle gone = builder.add_paint_layer();
  builder.set_entries(0, {top, gone});
  // The stack still lists the taken layer, so resolving its entries fails.
  artwork.occurrences.take_object(gone);
  EXPECT_EQ(data_text(artwork, artwork.stacks, 0), "Missing authored object");
}

// One occurrence, changed by the case, then encoded.
struct OccurrenceCase {
  const char* name;
  std::function<AuthoredHandle(ArtworkBuilder&)> make;
  const char* expected;
};

class OccurrenceRecord : public ::testing::TestWithParam<OccurrenceCase> {};

TEST_P(OccurrenceRecord, Data) {
  ArtworkBuilder builder;
  const AuthoredHandle occurrence = GetParam().make(builder);
  const Artwork& artwork = builder.artwork();
  // PAINT is read from paint slot 0 without a check, so every case must add a paint source, even
  // the cases that never use one.
  std::map<std::string, AuthoredIdentity> names = {{"PAINT", artwork.paint_sources.slots()[0].identity}};
  if (artwork.coverage_sources.slot_count() > 0) names["MASK"] = artwork.coverage_sources.slots()[0].identity;
  // Stack slot 0 is the one the composition's result uses, so a group's own stack is in slot 1.
  if (artwork.stacks.slot_count() > 1) names["GROUP"] = artwork.stacks.slots()[1].identity;
  EXPECT_EQ(data_text(artwork, artwork.occurrences, occurrence), with_identities(GetParam().expected, names));
}

// object_mut is dereferenced without a check, so the handle must be a live occurrence.
Occurrence& layer(ArtworkBuilder& b, AuthoredHandle handle) { return *b.artwork().occurrences.object_mut(handle); }

INSTANTIATE_TEST_SUITE_P(
    Cases, OccurrenceRecord,
    ::testing::Values(
        OccurrenceCase{"PhotoLayer",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // Only the content and the changed name appear; every other field is at
                         // its default and is left out.
                         layer(b, h).name = SharedText("Photo");
                         return h;
                       },
                       R"({"content":{"paint":{"ref":"{PAINT}"}},"name":"Photo"})"},
        OccurrenceCase{"HalfOpaqueHiddenLocked",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // Each changed field is written with its own key; the default opacity in
                         // PhotoLayer is not.
                         layer(b, h).opacity = 0.5f;
                         layer(b, h).visible = false;
                         layer(b, h).locked = true;
                         return h;
                       },
                       R"({"content":{"paint":{"ref":"{PAINT}"}},"locked":true,"opacity":0.5,"visible":false})"},
        OccurrenceCase{"ClippedMultiplyReferenceAlphaLocked",
                       [](ArtworkBuilder& b) {
                         // The attachment given to add_paint_layer is written as
                         // "attachment":"clip".
                         const AuthoredHandle h = b.add_paint_layer(Attachment::Clip);
                         layer(b, h).blend = BlendMode::Multiply;
                         layer(b, h).reference = true;
                         layer(b, h).alpha_locked = true;
                         return h;
                       },
                       R"({"alpha_locked":true,"attachment":"clip","blend":"multiply",)"
                       R"("content":{"paint":{"ref":"{PAINT}"}},"reference":true})"},
        OccurrenceCase{"OpacityAboveOneBeforeContent",
                       [](ArtworkBuilder& b) {
                         Occurrence o;
                         // Content handle 9 does not exist. The expected error is about opacity,
                         // which shows opacity is checked before content is resolved.
                         o.content = {ContentKind::Paint, 9};
                         // This is the smallest float above 1, so the accepted opacity range ends
                         // exactly at 1.
                         o.opacity = std::nextafter(1.0f, 2.0f);
                         // This source is added only so that the PAINT lookup in the test body has
                         // a slot 0.
                         b.add_paint_source();
                         return b.add_occurrence(o);
                       },
                       "Invalid occurrence opacity"},
        OccurrenceCase{"NanOpacity",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // NaN fails the opacity check as well.
                         layer(b, h).opacity = std::nanf("");
                         return h;
                       },
                       "Invalid occurrence opacity"},
        OccurrenceCase{"DanglingContent",
                       [](ArtworkBuilder& b) {
                         Occurrence o;
                         // The image object table is empty, so handle 0 dangles.
                         o.content = {ContentKind::ImageObject, 0};
                         b.add_paint_source();
                         return b.add_occurrence(o);
                       },
                       "Missing authored object"},
        OccurrenceCase{"EffectWithOffset",
                       [](ArtworkBuilder& b) {
                         b.add_paint_source();
                         const AuthoredHandle h = b.add_effect_layer(EffectKind::Adjustment);
                         // Even a one-pixel offset is refused for an effect layer.
                         layer(b, h).offset = {0, 1};
                         return h;
                       },
                       "Effects and selections have no layer offset"},
        OccurrenceCase{"GroupWithOffset",
                       [](ArtworkBuilder& b) {
                         b.add_paint_source();
                         const AuthoredHandle h = b.add_group({});
                         // Integer offsets are written as decimal strings, not as JSON numbers.
                         layer(b, h).offset = {5, -7};
                         return h;
                       },
                       R"({"content":{"stack":{"ref":"{GROUP}"}},"offset":["5","-7"]})"},
        OccurrenceCase{"PassThroughPaint",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // Pass-through blending is accepted only on stack content.
                         layer(b, h).blend = BlendMode::PassThrough;
                         return h;
                       },
                       "Pass through requires a stack"},
        OccurrenceCase{"AlphaLockedGroup",
                       [](ArtworkBuilder& b) {
                         b.add_paint_source();
                         const AuthoredHandle h = b.add_group({});
                         // Transparency lock is refused on a group.
                         layer(b, h).alpha_locked = true;
                         return h;
                       },
                       "Only paint layers lock transparency"},
        OccurrenceCase{"DefaultMask",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // The three flags here are the mask defaults, so only the source is
                         // written.
                         layer(b, h).mask = OccurrenceMask{b.add_coverage_source(), true, true, false, {}};
                         return h;
                       },
                       R"({"content":{"paint":{"ref":"{PAINT}"}},"mask":{"source":{"ref":"{MASK}"}}})"},
        OccurrenceCase{"ChangedMask",
                       [](ArtworkBuilder& b) {
                         const AuthoredHandle h = b.add_paint_layer();
                         // All three flags differ from DefaultMask and the offset is non-zero, so
                         // every mask key appears.
                         layer(b, h).mask = OccurrenceMask{b.add_coverage_source(), false, false, true, {-1, 2}};
                         return h;
                       },
                       R"({"content":{"paint":{"ref":"{PAINT}"}},"mask":{"enabled":false,"inverted":true,)"
                       R"("linked":false,"offset":["-1","2"],"source":{"ref":"{MASK}"}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call draws a new random identity, so two rulers share an identity only when the same Ruler
// value is reused.
Ruler ruler(RulerKind kind, RulerPoint first, RulerPoint second) { return Ruler{new_random_identity(), kind, first, second}; }

std::string guides_text(std::vector<Ruler> rulers) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  // value() unwraps the insert result; the new object's handle is returned for encoding.
  const AuthoredHandle guides = artwork.guides.insert_object(new_random_identity(), Guides{std::move(rulers)}).value();
  return data_text(artwork, artwork.guides, guides);
}

TEST(GuidesRecord, RulersAndTheirChecks) {
  EXPECT_EQ(guides_text({}), "{}");
  // The second point is 1e30 but is neither written nor rejected, so a radial ruler uses only its
  // first point, as the centre.
  const Ruler radial = ruler(RulerKind::Radial, {3, 4}, {1e30f, 0});
  EXPECT_EQ(guides_text({radial}),
            R"({"rulers":[{"geometry":{"center":[3.0,4.0],"kind":"radial"},"id":")" + radial.id.hex() + R"("}]})");
  // A parallel ruler writes both points, and coordinates are written as floats (0.0, not 0).
  const Ruler parallel = ruler(RulerKind::Parallel, {0, 0}, {0.5f, 0});
  EXPECT_EQ(guides_text({parallel}), R"({"rulers":[{"geometry":{"end":[0.5,0.0],"kind":"parallel","start":[0.0,0.0]},)"
                                     R"("id":")" + parallel.id.hex() + R"("}]})");
  // The points differ by 0.0005 yet count as the same point, so the distinctness check uses a
  // tolerance rather than exact equality.
  EXPECT_EQ(guides_text({ruler(RulerKind::Straight, {0, 0}, {0.0005f, 0})}), "A ruler needs two distinct points");
  // 1e20 in a used coordinate is refused, while the unused 1e30 above was not.
  EXPECT_EQ(guides_text({ruler(RulerKind::Straight, {1e20f, 0}, {0, 0})}), "Invalid ruler coordinates");
  // The same Ruler value twice repeats its identity.
  EXPECT_EQ(guides_text({radial, radial}), "Duplicate ruler identity");
  std::vector<Ruler> many;
  // 1024 rulers are still encoded; the 1025th added below is refused, so 1024 is the limit.
  for (int i = 0; i < 1024; ++i) many.push_back(ruler(RulerKind::Radial, {1, 1}, {}));
  EXPECT_NE(guides_text(many).find("rulers"), std::string::npos);
  many.push_back(ruler(RulerKind::Radial, {1, 1}, {}));
  EXPECT_EQ(guides_text(many), "Too many rulers");
}

// Two generator effects occupy effect slots 0 and 1. When names is given, it receives A, B and the
// composition's identity, so the expected texts can be filled.
std::string output_text(std::vector<EffectPhase> phases, std::map<std::string, AuthoredIdentity>* names = nullptr) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  builder.add_effect(EffectKind::Generator);
  builder.add_effect(EffectKind::Generator);
  if (names) *names = {{"A", artwork.effects.slots()[0].identity}, {"B", artwork.effects.slots()[1].identity},
                       {"COMPOSITION", artwork.compositions.slots()[0].identity}};
  // The output's phase list is replaced whole with the case's pairs of effect handle and phase.
  artwork.outputs.object_mut(0)->context.effect_phases = std::make_shared<const std::vector<EffectPhase>>(phases);
  return data_text(artwork, artwork.outputs, 0);
}

TEST(OutputRecord, EffectPhases) {
  std::map<std::string, AuthoredIdentity> names;
  const std::string written = output_text({{0, 0.0f}, {1, 0.25f}}, &names);
  // The zero phase for effect 0 is left out, and only B's 0.25 is written.
  EXPECT_EQ(written, with_identities(R"({"context":{"effect_phases":[{"effect":{"ref":"{B}"},"phase":0.25}]},)"
                                     R"("source":{"object":{"ref":"{COMPOSITION}"},"port":"color"}})",
                                     names));
  const std::string only_zero = output_text({{0, 0.0f}}, &names);
  // When every phase is zero, the "context" key disappears entirely.
  EXPECT_EQ(only_zero, with_identities(R"({"source":{"object":{"ref":"{COMPOSITION}"},"port":"color"}})", names));
  // A phase of -0.0 is kept, so the zero test tells the sign apart.
  EXPECT_NE(output_text({{0, -0.0f}}).find("effect_phases"), std::string::npos);
  EXPECT_EQ(output_text({{0, 0.5f}, {0, 0.75f}}), "Invalid output effect phase");
  // A duplicate is refused even when the first entry is a zero phase that would be dropped, so
  // duplicates are found before zeros are removed.
  EXPECT_EQ(output_text({{0, 0.0f}, {0, 0.5f}}), "Invalid output effect phase");
  EXPECT_EQ(output_text({{0, std::nanf("")}}), "Invalid output effect phase");
  // Handle 7 names no effect.
  EXPECT_EQ(output_text({{7, 0.5f}}), "Missing authored object");
}

// Encodes a new effect object running the test adjustment program, with the given spatial
// reference and record context, and returns "ok" or the error.
std::string effect_text(std::optional<SpatialReference> spatial, RecordContext context) {
  ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  auto program = std::make_shared<const EffectProgram>(testing::adjustment_program());
  const AuthoredHandle effect =
      artwork.effects.insert_object(new_random_identity(), EffectObject{program, {}, spatial}).value();
  PackageInventory inventory = new_package_inventory(false, context);
  Result<PackageJson> record =
      encode_record_change(artwork, object_change(artwork.effects, effect), inventory, CancelFlag{});
  return record ? "ok" : record.error();
}

TEST(EffectObjectRecord, CustomProgramsOnlyInThePrivateContext) {
  // The default ImageAffine with a 100 by 50 extent is a valid reference.
  const SpatialReference spatial{ImageAffine{}, 100, 50};
  EXPECT_EQ(effect_text(spatial, RecordContext::Private), "ok");
  EXPECT_EQ(effect_text(spatial, RecordContext::Package), "Custom effects require private context");
}

TEST(EffectObjectRecord, SpatialReferenceChecks) {
  // The adjustment program needs a spatial reference, so leaving it out is refused.
  EXPECT_EQ(effect_text(std::nullopt, RecordContext::Private), "Missing or unexpected effect spatial reference");
  // An extent of 131072 is accepted, while 131072.5 and 0 are refused.
  EXPECT_EQ(effect_text(SpatialReference{ImageAffine{}, 131072, 1}, RecordContext::Private), "ok");
  EXPECT_EQ(effect_text(SpatialReference{ImageAffine{}, 131072.5, 1}, RecordContext::Private),
            "Invalid effect reference extent");
  EXPECT_EQ(effect_text(SpatialReference{ImageAffine{}, 0, 1}, RecordContext::Private),
            "Invalid effect reference extent");
  // An all-zero affine is refused as a mapping.
  EXPECT_EQ(effect_text(SpatialReference{ImageAffine{0, 0, 0, 0, 0, 0}, 10, 10}, RecordContext::Private),
            "Invalid effect spatial mapping");
}

}  // namespace
}  // namespace quib::authored_record_encoding_test
