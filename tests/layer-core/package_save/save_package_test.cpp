/*
 * Tests save_package, which turns a Capture of a sealed, published drawing into a PackagePlan:
 * manifest bytes, records sorted by identity, one pack segment per resource with its CRC-32, the
 * pack length and CRC, the capture key and the preview decision. Helpers build captures from test
 * artworks, derive variants with with_artwork, save with a fresh cancel flag and parse the
 * manifest back. Tables cover when a preview is kept, how record_matches compares floats, the
 * order of the early refusals, identity overlap between objects and resources, and the record
 * helpers check_record_kinds, collect_record_identities, collect_valid_identities and
 * find_record_by_id.
 */
#include "layer-core/package_save/save_package.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "layer-core/artwork/effect_object.h"
#include "layer-core/artwork/paint_operation.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "layer-core/drawing_publication/capture.h"
#include "layer-core/drawing_publication/published_drawing.h"
#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/json/package_json_reader.h"
#include "layer-core/package_layout/package_limits.h"
#include "layer-core/package_records/record_identities.h"
#include "layer-core/package_resources/resource_integrity_values.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/effect_model/effect_test_support.h"
#include "tests/layer-core/package_records/package_json_text.h"
#include "tests/layer-core/package_resources/test_resources.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::save_package_test {
namespace {

using testing::json_text;
using testing::outcome_text;

// Builds an RGB, 8-bit photo source of the given size with no size limit and wraps it as photo
// content.
ContentRef photo_of(std::uint32_t width, std::uint32_t height) {
  return testing::photo_content(
      testing::build_source(width, height, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8),
                            testing::kNoLimit)
          .value());
}

ContentRef block_of(std::vector<std::uint8_t> bytes) { return new_byte_content(std::move(bytes)); }

// The capture the driver makes of a drawing: published, default output, value 1.
Capture capture_of(Artwork artwork) {
  // The context has an empty phase list and value 0.0; a preview must carry the same context to be
  // kept.
  const PublishedDrawing published = publish_drawing(seal_drawing(std::move(artwork)).value());
  auto phases = std::make_shared<const std::vector<EffectPhase>>();
  return capture_output(published, 1, CaptureContext{phases, 0.0f}).value();
}

// The same capture over a changed copy of its artwork.
Capture with_artwork(Capture capture, const std::function<void(Artwork&)>& change) {
  // The artwork behind capture.artwork is const, so it is copied, changed and re-shared; every
  // other capture field keeps its original value.
  Artwork artwork = *capture.artwork;
  change(artwork);
  capture.artwork = std::make_shared<const Artwork>(std::move(artwork));
  return capture;
}

Result<PackagePlan> save(const Capture& capture, std::optional<PreviewRendition> preview = std::nullopt) {
  CancelFlag cancel;
  return save_package(capture, std::move(preview), cancel);
}

PackageJson manifest_of(const PackagePlan& plan) {
  // Parses with the same 64 MiB bound the archive enforces on manifests.
  return parse_package_metadata(std::span<const std::uint8_t>(*plan.manifest), 67'108'864).value();
}

// Assumes the key exists and holds a string; there is no check.
std::string string_member(const PackageJson& value, const char* key) { return *value.find(key)->if_string(); }

TEST(SavePackage, APhotoDrawingBecomesSortedRecordsAndAPackOfItsResources) {
  PhotoMetadata metadata;
  metadata.exif = block_of({'E', 'x', 'i', 'f'});
  metadata.iptc = block_of({0x1C, 0x02, 0x00});
  const ContentRef photo = photo_of(300, 260);
  const Capture capture = capture_of(testing::photo_artwork(photo, metadata));
  const PackagePlan plan = save(capture).value();

  const PackageJson manifest = manifest_of(plan);
  const std::string text(plan.manifest->begin(), plan.manifest->end());
  EXPECT_TRUE(text.starts_with(R"({"default_output":{"ref":")")) << text;
  EXPECT_TRUE(text.ends_with(R"(,"version":1})")) << text;
  EXPECT_EQ(string_member(manifest, "document"), capture.drawing_identity.hex());
  EXPECT_EQ(json_text(*manifest.find("metadata")), R"({"exif":{"ref":")" + metadata.exif->identity.hex() +
                                                       R"("},"iptc":{"ref":")" + metadata.iptc->identity.hex() +
                                                       R"("}})");
  // No preview was supplied, so no representation entry appears.
  EXPECT_EQ(text.find("representation"), std::string::npos);

  std::vector<std::string> types;
  std::vector<std::string> ids;
  for (const PackageJson& record : *manifest.find("objects")->if_array()) {
    types.push_back(string_member(record, "type"));
    ids.push_back(string_member(record, "id"));
  }
  // Records are written in identity order; types are compared only after sorting, so this checks
  // the set of six kinds, not their order.
  EXPECT_TRUE(std::ranges::is_sorted(ids));
  std::ranges::sort(types);
  EXPECT_EQ(types, (std::vector<std::string>{"quib.composition/2", "quib.image/1", "quib.occurrence/3",
                                             "quib.output/2", "quib.paint-source/2", "quib.stack/1"}));

  // Four tiles and two metadata blocks, each a pack entry in identity order.
  const PackageJson::Array& resources = *manifest.find("resources")->if_array();
  ASSERT_EQ(plan.segments.size(), 6u);
  ASSERT_EQ(resources.size(), 6u);
  // The pack is the stored bytes of the stored entries one after another.
  std::vector<std::uint8_t> pack;
  for (std::size_t i = 0; i < plan.segments.size(); ++i) {
    const PackSegment& segment = plan.segments[i];
    EXPECT_EQ(string_member(resources[i], "id"), segment.identity.hex());
    if (i > 0) {
      // Each segment matches the resource entry at the same index, and identities strictly
      // increase.
      EXPECT_LT(plan.segments[i - 1].identity, segment.identity);
    }
    ContentStoredForm form = resource_stored_bytes(segment.owner).value();
    std::vector<std::uint8_t> bytes(form.stored().begin(), form.stored().end());
    EXPECT_EQ(segment.crc32, test::crc32_of(bytes));
    // The expected pack takes only stored segments, so pack_length and pack_crc32 must skip the
    // rest.
    if (segment.stored) pack.insert(pack.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(plan.pack_length, pack.size());
  EXPECT_EQ(plan.pack_crc32, test::crc32_of(pack));
  EXPECT_EQ(plan.capture_key, capture_key(capture));
  // With no preview, status is 1 and neither png nor companion is kept.
  EXPECT_EQ(plan.preview_status, 1);
  EXPECT_FALSE(plan.preview_png || plan.preview_companion);
}

SharedBytes bytes_of(const char* text) {
  // Copies the characters without the terminating NUL.
  return std::make_shared<const std::vector<std::uint8_t>>(text, text + std::char_traits<char>::length(text));
}

EffectPhases phases(std::vector<EffectPhase> pairs) {
  return std::make_shared<const std::vector<EffectPhase>>(std::move(pairs));
}

// A preview is kept only when it was made for this very capture and context.
TEST(SavePackage, PreviewDecisionTable) {
  const Capture capture = capture_of(testing::photo_artwork(photo_of(16, 16)));
  auto matching = [&] {
    PreviewRendition preview;
    preview.context_pairs = phases({});
    preview.png = bytes_of("png");
    preview.companion = bytes_of("companion");
    preview.size = {320, 200};
    preview.capture_key = capture_key(capture);
    return preview;
  };
  struct Case {
    const char* name;
    std::function<void(PreviewRendition&)> change;
    int status;
    bool representation;
  };
  // Each case changes one thing from a matching preview: 0 keeps it, 1 means no context pairs were
  // supplied, 2 means a mismatch; flipping one bit at any of the tested key offsets gives 2.
  const Case cases[] = {
      {"matching with png", [](PreviewRendition&) {}, 0, true},
      {"matching without png", [](PreviewRendition& p) { p.png = nullptr; }, 0, false},
      {"no context pairs: none supplied", [](PreviewRendition& p) { p.context_pairs = nullptr; }, 1, false},
      {"first key byte", [](PreviewRendition& p) { p.capture_key[0] ^= 1; }, 2, false},
      {"last identity byte", [](PreviewRendition& p) { p.capture_key[15] ^= 1; }, 2, false},
      {"owner number", [](PreviewRendition& p) { p.capture_key[16] ^= 1; }, 2, false},
      {"publication marker", [](PreviewRendition& p) { p.capture_key[55] ^= 0x80; }, 2, false},
      {"context value", [](PreviewRendition& p) { p.context_value = 0.5f; }, 2, false},
      {"one pair more", [&](PreviewRendition& p) { p.context_pairs = phases({{0, 0.0f}}); }, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewRendition preview = matching();
    c.change(preview);
    Result<PackagePlan> saved_plan = save(capture, preview);
    ASSERT_TRUE(saved_plan) << saved_plan.error();
    const PackagePlan& plan = *saved_plan;
    EXPECT_EQ(plan.preview_status, c.status);
    // Kept previews are the very same shared buffers, compared as pointers; otherwise both are
    // null.
    EXPECT_EQ(plan.preview_png, c.status == 0 ? preview.png : nullptr);
    EXPECT_EQ(plan.preview_companion, c.status == 0 ? preview.companion : nullptr);
    const std::string text(plan.manifest->begin(), plan.manifest->end());
    const std::string representation = R"("representation":{"color":"srgb","member":"preview.png","size":[320,200]})";
    EXPECT_EQ(text.find(representation) != std::string::npos, c.representation) << text;
    // The second check ensures that no other form of representation appears when none is expected.
    EXPECT_EQ(text.find("representation") != std::string::npos, c.representation);
  }
}

// Floats compare as floats: NaN never matches, -0.0 matches 0.0; a missing list is empty.
TEST(SavePackage, RecordMatchesTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto output = [](EffectPhases pairs, float value) {
    Output made;
    made.context = CaptureContext{std::move(pairs), value};
    return made;
  };
  struct Case {
    const char* name;
    std::optional<Output> output;
    EffectPhases pairs;
    float value;
    bool matches;
  };
  // A null phase list matches an empty one, and pair order matters, so the same pairs swapped do
  // not match.
  const Case cases[] = {
      {"equal", output(phases({{2, 0.5f}}), 1.0f), phases({{2, 0.5f}}), 1.0f, true},
      {"no output", std::nullopt, phases({}), 0.0f, false},
      {"missing and empty lists", output(nullptr, 0.0f), phases({}), 0.0f, true},
      {"negative zero", output(phases({{2, 0.0f}}), 0.0f), phases({{2, -0.0f}}), -0.0f, true},
      {"NaN value", output(phases({}), nan), phases({}), nan, false},
      {"NaN phase", output(phases({{2, nan}}), 0.0f), phases({{2, nan}}), 0.0f, false},
      {"other value", output(phases({}), 1.0f), phases({}), 2.0f, false},
      {"other handle", output(phases({{2, 0.5f}}), 0.0f), phases({{3, 0.5f}}), 0.0f, false},
      {"other phase", output(phases({{2, 0.5f}}), 0.0f), phases({{2, 0.25f}}), 0.0f, false},
      {"one pair more", output(phases({{2, 0.5f}}), 0.0f), phases({{2, 0.5f}, {3, 0.5f}}), 0.0f, false},
      {"pairs in another order", output(phases({{2, 0.5f}, {3, 0.5f}}), 0.0f), phases({{3, 0.5f}, {2, 0.5f}}), 0.0f,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing output is passed as nullptr, which never matches.
    EXPECT_EQ(record_matches(c.output ? &*c.output : nullptr, c.pairs, c.value), c.matches);
  }
}

TEST(SavePackage, NoPreviewAtAllIsStatusOne) {
  const Capture capture = capture_of(testing::photo_artwork(photo_of(16, 16)));
  // Passing no preview at all gives status 1, the same as a preview without context pairs.
  EXPECT_EQ(save(capture, std::nullopt).value().preview_status, 1);
}

// A list of one default operation, enough to mark a paint source as having an edit in progress.
PendingEdits one_edit() { return std::make_shared<const PaintOperationList>(1); }

// The first checks run in their order, before anything is encoded.
TEST(SavePackage, CancelThenOtherDrawingThenPendingEdits) {
  const Capture capture = capture_of(testing::photo_artwork(photo_of(16, 16)));
  const Capture editing =
      with_artwork(capture, [](Artwork& a) { a.paint_sources.object_mut(0)->pending_edits = one_edit(); });
  Capture other = editing;
  other.drawing_identity = new_random_identity();
  struct Case {
    const char* name;
    const Capture& capture;
    bool cancelled;
    const char* expected;
  };
  // Each case lifts the earlier failure: cancellation wins over the wrong drawing, and the wrong
  // drawing wins over the pending edit, since other has both.
  const Case cases[] = {
      {"cancelled capture of another drawing", other, true, "Package operation cancelled"},
      {"another drawing with an edit in progress", other, false, "Capture belongs to a different drawing"},
      {"edit in progress", editing, false, "Wait for the current edit before saving"},
      {"at rest", capture, false, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CancelFlag cancel;
    if (c.cancelled) cancel.set();
    EXPECT_EQ(outcome_text(save_package(c.capture, std::nullopt, cancel)), c.expected);
  }
}

// A resource may not take the identity of the drawing or of an object; the graph of the
// artwork finds either before any record is written.
TEST(SavePackage, ResourceIdentitiesMustNotBeObjectIdentities) {
  const Capture capture = capture_of(testing::photo_artwork(photo_of(16, 16)));
  const AuthoredIdentity drawing = capture.drawing_identity;
  struct Case {
    const char* name;
    std::function<void(Artwork&)> change;
    const char* expected;
  };
  // A metadata block under the drawing identity is reported as an overlap; a tile under an
  // occurrence identity is reported as a duplicate authored identity.
  const Case cases[] = {
      {"metadata block under the drawing identity",
       [&](Artwork& a) {
         PhotoMetadata metadata;
         metadata.exif = byte_content_with_identity(drawing, std::make_shared<const std::vector<std::uint8_t>>(2, 1));
         a.photo_metadata = std::make_shared<const PhotoMetadata>(std::move(metadata));
       },
       "Object and resource identities overlap"},
      {"tile under the occurrence identity",
       [](Artwork& a) {
         PaintSource& source = *a.paint_sources.object_mut(0);
         source.base->image = testing::with_first_tile_identity(source.base->image, a.occurrences.slots()[0].identity);
       },
       "Duplicate authored identity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_text(save(with_artwork(capture, c.change))), c.expected);
  }
}

TEST(SavePackage, AnEffectForThePrivateContextPassesTheDryRunButNotASave) {
  const Capture capture = capture_of(testing::photo_artwork(photo_of(16, 16)));
  const Capture custom = with_artwork(capture, [](Artwork& a) {
    auto program = std::make_shared<const EffectProgram>(testing::adjustment_program());
    ASSERT_TRUE(a.effects.insert_object(new_random_identity(), new_effect_object(effect_with_defaults(program), 16, 16)));
  });
  // The limit check at placement accepts the adjustment effect; only the save refuses it.
  EXPECT_EQ(outcome_text(check_package_limits(*custom.artwork, kPlacementLimits)), "ok");
  EXPECT_EQ(outcome_text(save(custom)), "Custom effects require private context");
}

TEST(SavePackage, RecordKindTable) {
  struct Case {
    const char* name;
    PackageJson type;
    const char* expected;
  };
  // The type must be a string; a number and a missing type fail alike, while an unknown kind
  // string is accepted.
  const Case cases[] = {
      {"numeric type", PackageJson::unsigned_integer(3), "Missing authored type"},
      {"no type", PackageJson(), "Missing authored type"},
      {"unknown kind", PackageJson::text("quib.unknown/9"), "ok"},
      {"stack", PackageJson::text("quib.stack/1"), "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageJson record = PackageJson::object({{"data", PackageJson::object()}, {"id", PackageJson::text("x")}});
    // A null type stands for leaving the key out of the record.
    if (!c.type.is_null()) record.insert("type", c.type);
    const std::vector<PackageJson> records = {record};
    EXPECT_EQ(outcome_text(check_record_kinds(records)), c.expected);
  }
}

// Save and dry run read record identities apart: the save requires them, the dry run skips
// what it cannot read.
TEST(SavePackage, RecordIdentityTable) {
  const AuthoredIdentity a = new_random_identity();
  const AuthoredIdentity b = new_random_identity();
  auto record = [](PackageJson id) {
    PackageJson value = PackageJson::object({{"type", PackageJson::text("quib.stack/1")}});
    if (!id.is_null()) value.insert("id", std::move(id));
    return value;
  };
  struct Case {
    const char* name;
    std::vector<PackageJson> records;
    const char* save;
    std::set<AuthoredIdentity> valid;
  };
  // A repeated identity is accepted and appears once in the valid set; a numeric or missing id
  // fails the save while the valid set keeps the readable ones; 32 upper-case digits are rejected
  // as invalid and yield an empty set.
  const std::vector<Case> cases = {
      {"two and a repeat",
       {record(PackageJson::text(a.hex())), record(PackageJson::text(b.hex())), record(PackageJson::text(a.hex()))},
       "ok",
       {a, b}},
      {"numeric id", {record(PackageJson::text(a.hex())), record(PackageJson::unsigned_integer(7))},
       "Missing object identity", {a}},
      {"no id", {record(PackageJson()), record(PackageJson::text(b.hex()))}, "Missing object identity", {b}},
      {"upper-case digits", {record(PackageJson::text(std::string(32, 'A')))}, "Invalid portable identity", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome_text(collect_record_identities(c.records)), c.save);
    EXPECT_EQ(collect_valid_identities(c.records), c.valid);
  }
}

TEST(SavePackage, FindsTheFirstRecordOfAnIdentity) {
  const AuthoredIdentity a = new_random_identity();
  std::vector<PackageJson> records = {
      PackageJson::object(), PackageJson::object({{"id", PackageJson::text(a.hex())}, {"n", PackageJson::text("1")}}),
      PackageJson::object({{"id", PackageJson::text(a.hex())}, {"n", PackageJson::text("2")}})};
  // The record without an id is skipped and the first of two records with the same id (n = 1) is
  // returned; an unknown identity gives nullptr.
  EXPECT_EQ(find_record_by_id(records, a), &records[1]);
  EXPECT_EQ(find_record_by_id(records, new_random_identity()), nullptr);
}

}  // namespace
}  // namespace quib::save_package_test
