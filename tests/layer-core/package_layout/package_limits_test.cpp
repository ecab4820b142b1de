/*
 * Tests check_package_limits, which measures the manifest an artwork would produce and compares it
 * with max_manifest_bytes. The bound is exact to the byte, and any bound above 64 MiB is treated
 * as 64 MiB. Measurement is skipped while edits are pending or a raster is unpublished, and a
 * failure recorded on a raster is returned in place of a result. new_artwork_manifest rebuilds by
 * hand the text the dry run is expected to measure, so its length gives the exact bound.
 */
#include "layer-core/package_layout/package_limits.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/artwork/paint_operation.h"
#include "layer-core/raster/raster.h"
#include "tests/layer-core/artwork/artwork_builder.h"

namespace quib::package_limits_test {
namespace {

using testing::ArtworkBuilder;
using testing::outcome_text;

// The largest bound possible, so only the 64 MiB cap can refuse.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// Copies kPlacementLimits and changes only the manifest bound, so every other limit stays as
// placement sets it.
PublishLimits manifest_bound(std::uint64_t bytes) {
  PublishLimits limits = kPlacementLimits;
  limits.max_manifest_bytes = bytes;
  return limits;
}

std::string ref(const AuthoredIdentity& identity) { return R"({"ref":")" + identity.hex() + R"("})"; }

// The dry run's manifest of a new 16 x 16 artwork whose output has the given name: three
// records, the output's with the worst-case preview, and no resource.
std::string new_artwork_manifest(const Artwork& artwork, const std::string& output_name) {
  // Slot 0 of each table is the single composition, stack and output that the builder's new
  // artwork is expected to hold.
  const AuthoredIdentity composition = artwork.compositions.slots()[0].identity;
  const AuthoredIdentity stack = artwork.stacks.slots()[0].identity;
  const AuthoredIdentity output = artwork.outputs.slots()[0].identity;
  // An empty name drops the "name" member entirely instead of writing an empty string.
  const std::string name = output_name.empty() ? "" : R"("name":")" + output_name + R"(",)";
  return R"({"default_output":)" + ref(output) + R"(,"document":")" + artwork.drawing_identity.hex() +
         R"(","format":"quib.canvas","objects":[{"data":{"result":{"object":)" + ref(stack) +
         R"(,"port":"color"},"size":[16,16]},"id":")" + composition.hex() +
         R"(","type":"quib.composition/2"},{"data":{},"id":")" + stack.hex() +
         R"(","type":"quib.stack/1"},{"data":{)" + name +
         R"("representation":{"color":"srgb","member":"preview.png","size":[512,512]},"source":{"object":)" +
         ref(composition) + R"(,"port":"color"}},"id":")" + output.hex() + R"(","type":"quib.output/2"}],"outputs":[)" +
         ref(output) + R"(],"resources":[],"root":)" + ref(composition) + R"(,"version":1})";
}

TEST(PackageLimits, TheMeasuredTextIncludesAWorstCasePreviewAndIsBoundExactly) {
  ArtworkBuilder builder(16, 16);
  const std::uint64_t length = new_artwork_manifest(builder.artwork(), "").size();
  // The length itself passes and one byte less fails, so the bound is inclusive.
  EXPECT_EQ(outcome_text(check_package_limits(builder.artwork(), manifest_bound(length))), "ok");
  EXPECT_EQ(outcome_text(check_package_limits(builder.artwork(), manifest_bound(length - 1))),
            "Artwork metadata exceeds package limit");
}

TEST(PackageLimitsAt64MiB, ABoundAbove64MiBIsLoweredTo64MiB) {
  ArtworkBuilder builder(16, 16);
  // A name of n bytes adds "name":"<n bytes>", to the text.
  const std::uint64_t rest = new_artwork_manifest(builder.artwork(), "").size() + std::string(R"("name":"",)").size();
  for (std::uint64_t extra : {0, 1}) {
    SCOPED_TRACE(extra);
    builder.artwork().outputs.object_mut(0)->name = SharedText(std::string(67'108'864 - rest + extra, 'n'));
    EXPECT_EQ(outcome_text(check_package_limits(builder.artwork(), manifest_bound(kUnbounded))),
              extra == 0 ? "ok" : "Artwork metadata exceeds package limit");
  }
}

// Gives a raster with its linked state. With a failure message, it publishes a failed revision
// carrying that message. With nullopt nothing is published, so the raster stays unpublished.
NewRaster raster_publishing(std::optional<std::string_view> failure) {
  NewRaster raster{std::make_shared<Raster>(), std::make_shared<RasterLinkedState>()};
  if (failure) {
    EXPECT_TRUE(publish_raster_revision(*raster.raster, fail(std::string(*failure))));
  }
  return raster;
}

// A list of one operation is enough to make pending_edits non-empty.
PendingEdits one_edit() { return std::make_shared<const PaintOperationList>(1); }

// A drawing that is not at rest is not measured, even under a bound of one byte; a
// failure recorded on a raster is the answer.
TEST(PackageLimits, RastersAndEditsDecideWhetherToMeasure) {
  struct Case {
    const char* name;
    void (*change)(ArtworkBuilder&);
    const char* expected;
  };
  // Under a one-byte bound, a measured drawing always fails. "ok" therefore shows that measurement
  // was skipped.
  const Case cases[] = {
      {"at rest", [](ArtworkBuilder&) {}, "Artwork metadata exceeds package limit"},
      {"paint edit in progress",
       [](ArtworkBuilder& b) { b.artwork().paint_sources.object_mut(0)->pending_edits = one_edit(); }, "ok"},
      {"coverage edit in progress",
       [](ArtworkBuilder& b) { b.artwork().coverage_sources.object_mut(0)->pending_edits = one_edit(); }, "ok"},
      {"edit beside a failed raster",
       [](ArtworkBuilder& b) {
         // A pending edit on another source outweighs this raster's failure: the expected answer
         // is "ok", not the failure text.
         b.artwork().paint_sources.object_mut(0)->tiles = raster_publishing("Raster capture failed here");
         b.artwork().coverage_sources.object_mut(0)->pending_edits = one_edit();
       },
       "ok"},
      {"unpublished paint raster",
       [](ArtworkBuilder& b) { b.artwork().paint_sources.object_mut(0)->tiles = raster_publishing(std::nullopt); },
       "ok"},
      {"unpublished coverage raster",
       [](ArtworkBuilder& b) { b.artwork().coverage_sources.object_mut(0)->tiles = raster_publishing(std::nullopt); },
       "ok"},
      {"failed paint raster",
       [](ArtworkBuilder& b) {
         b.artwork().paint_sources.object_mut(0)->tiles = raster_publishing("Raster capture failed here");
       },
       "Raster capture failed here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh builder per case, with one paint layer and one coverage source, so object_mut(0)
    // exists on both tables.
    ArtworkBuilder builder;
    builder.add_paint_layer();
    builder.add_coverage_source();
    c.change(builder);
    EXPECT_EQ(outcome_text(check_package_limits(builder.artwork(), manifest_bound(1))), c.expected);
  }
}

}  // namespace
}  // namespace quib::package_limits_test
