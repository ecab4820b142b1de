/*
 * Tests encoding of raster sources, paint and coverage source records, image objects and vector
 * objects. The raster helpers build a revision holding one tile at (2, 1) in a given plane. The
 * tile is either a real one with sample bytes or one that only declares its pixel format, and it
 * is encoded for a 600 by 300, U8, full-colour domain. Those cases cover how tiles are listed, the
 * descriptor match, cancellation, plane checks and watercolour material. The remaining tests
 * encode single objects through object_change and compare the "data" text, or the error.
 */
#include "layer-core/record_encoding/raster_source_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "layer-core/artwork/paint_operation.h"
#include "layer-core/raster/raster_tile.h"
#include "layer-core/record_encoding/vector_object_records.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/package_records/package_json_text.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::raster_source_records_test {
namespace {

using testing::json_text;

// This descriptor is accepted in a paint slot declared by expected_plane_descriptor(Paint, U8,
// false); changing any one of its five fields is refused below.
constexpr PixelDescriptor kColorU8{SampleKind::Unsigned, SampleEncoding::Profile, AlphaMode::Straight, 4, 8};

std::shared_ptr<const RasterTile> real_tile(const PixelDescriptor& descriptor) {
  // The buffer holds one full tile: bytes per pixel times kTilePixels, all set to 9. Multiplying
  // in size_t keeps the product from wrapping a narrower type.
  std::vector<std::uint8_t> samples(std::size_t{bytes_per_pixel(descriptor)} * kTilePixels, 9);
  return raster_tile_new(new_random_identity(), descriptor, samples).value();
}

// A tile that only declares a pixel format; enough for the checks made before registration.
std::shared_ptr<const RasterTile> declared_tile(const PixelDescriptor& descriptor) {
  auto tile = std::make_shared<RasterTile>();
  tile->uuid = new_random_identity();
  tile->descriptor = descriptor;
  return tile;
}

// A raster whose published revision holds one tile at (2, 1) declared as the plane needs,
// the tile itself as given.
NewRaster raster_with_tile(std::shared_ptr<const RasterTile> tile, PlaneKind plane = PlaneKind::Paint) {
  // The slot declares the descriptor its plane requires, while the tile keeps its own, so a
  // mismatch between the two is what the descriptor tests provoke.
  auto slot = std::make_shared<TileSlot>();
  slot->descriptor = expected_plane_descriptor(plane, SampleFormat::U8, false);
  // The EXPECT guards the publish step, so a failed publish is reported here and not mistaken for
  // an encoder error.
  EXPECT_TRUE(slot->tile.publish(std::move(tile)));
  RasterRevision revision;
  revision.planes.emplace(PlaneKey{2, 1, plane}, std::move(slot));
  return new_raster_revision(std::move(revision));
}

std::string outcome(const Result<PackageJson>& result) { return result ? json_text(*result) : result.error(); }

std::string raster_text(const NewRaster& raster, const CancelFlag& cancel = CancelFlag{}) {
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  // Each raster is encoded for a 600 by 300 domain with U8 samples and full colour.
  return outcome(encode_raster_source(raster, {{600, 300}, false, SampleFormat::U8, ColorMode::FullColor}, inventory,
                                      cancel));
}

TEST(RasterSourceRecord, CapturedTileIsListedWithItsPlane) {
  const std::shared_ptr<const RasterTile> tile = real_tile(kColorU8);
  // The Paint plane is written as "color", and the tile appears only as a reference to its uuid.
  EXPECT_EQ(raster_text(raster_with_tile(tile)),
            R"({"domain":{"size":[600,300]},"tiles":[{"coordinate":[2,1],"plane":"color","resource":{"ref":")" +
                tile->uuid.hex() + R"("}}]})");
}

TEST(RasterSourceRecord, EveryDescriptorFieldOfTheTileCounts) {
  const std::vector<std::function<void(PixelDescriptor&)>> changes = {
      [](PixelDescriptor& d) { d.sample = SampleKind::Float; },
      [](PixelDescriptor& d) { d.encoding = SampleEncoding::Linear; },
      [](PixelDescriptor& d) { d.alpha = AlphaMode::None; },
      [](PixelDescriptor& d) { d.channels = 2; },
      [](PixelDescriptor& d) { d.bits_per_channel = 16; }};
  for (const auto& change : changes) {
    PixelDescriptor descriptor = kColorU8;
    change(descriptor);
    // The declared tile has no samples. Each change still ends in the interpretation error, so the
    // descriptor is compared before any sample data is needed.
    EXPECT_EQ(raster_text(raster_with_tile(declared_tile(descriptor))), kWrongRasterTileInterpretation);
  }
}

TEST(RasterSourceRecord, SetFlagStopsBeforeTheNextTile) {
  CancelFlag cancel;
  // A flag set before encoding stops the work even though only one tile is present.
  cancel.set();
  EXPECT_EQ(raster_text(raster_with_tile(real_tile(kColorU8)), cancel), "Package operation cancelled");
}

TEST(RasterSourceRecord, PlanesAreCheckedBeforeTiles) {
  // The real colour tile would pass the descriptor check, but the Coverage plane is refused first
  // in this full-colour source.
  EXPECT_EQ(raster_text(raster_with_tile(real_tile(kColorU8), PlaneKind::Coverage)),
            "Invalid raster tile coordinates or plane");
}

TEST(RasterSourceRecord, WatercolorStateIsTheMaterial) {
  RasterRevision revision;
  revision.watercolor = WatercolorState{0.5f, 0.25f, 1};
  // With no tiles, no "tiles" key is written. The state's fields come out as wet_edge 0.5,
  // burnt_edge 0.25 and edge_width 1.0.
  EXPECT_EQ(raster_text(new_raster_revision(std::move(revision))),
            R"({"domain":{"size":[600,300]},"material":{"watercolor":{"burnt_edge":0.25,"edge_width":1.0,"wet_edge":0.5}}})");
}

TEST(PaintSourceRecord, EditInProgressIsRefused) {
  testing::ArtworkBuilder builder;
  Artwork& artwork = builder.artwork();
  const AuthoredHandle source = builder.add_paint_source();
  // A pending edit list holding one operation is enough for the record to be refused.
  artwork.paint_sources.object_mut(source)->pending_edits =
      std::make_shared<const PaintOperationList>(PaintOperationList(1));
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  EXPECT_EQ(encode_paint_source_record(*artwork.compositions.get(0), object_change(artwork.paint_sources, source),
                                       inventory, CancelFlag{})
                .error(),
            kWaitForCurrentEdit);
}

TEST(CoverageSourceRecord, DefaultCoverage) {
  // 1.0 is the default and is left out, 0.25 is written, and values above 1 or NaN are refused.
  const std::vector<std::pair<float, std::string>> cases = {
      {1.0f, R"({"domain":{"size":[64,64]}})"},
      {0.25f, R"({"default_coverage":0.25,"domain":{"size":[64,64]}})"},
      {1.5f, kInvalidDefaultCoverage},
      {std::nanf(""), kInvalidDefaultCoverage}};
  for (const auto& [coverage, expected] : cases) {
    testing::ArtworkBuilder builder;
    Artwork& artwork = builder.artwork();
    const AuthoredHandle source = builder.add_coverage_source();
    artwork.coverage_sources.object_mut(source)->default_coverage = coverage;
    PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
    Result<PackageJson> record = encode_coverage_source_record(
        *artwork.compositions.get(0), object_change(artwork.coverage_sources, source), inventory, CancelFlag{});
    EXPECT_EQ(record ? json_text(*record->find("data")) : record.error(), expected) << coverage;
  }
}

std::string image_object_text(ImageObject object) {
  HandleTable<ImageObject> table;
  table.insert_object(new_random_identity(), std::move(object)).value();
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  Result<PackageJson> record = encode_image_object_record(object_change(table, 0), inventory);
  // Data and type are joined by a space, so one string checks both the placement and the record
  // type.
  return record ? json_text(*record->find("data")) + " " + json_text(*record->find("type")) : record.error();
}

TEST(ImageObjectRecord, PlacementAndInterpolation) {
  const ContentRef image = testing::photo_content(
      testing::build_source(4, 4, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8), testing::kNoLimit)
          .value());
  const std::string reference = R"("image":{"ref":")" + image.identity.hex() + R"("})";
  // The identity affine and interpolation left on produce only the image reference.
  EXPECT_EQ(image_object_text({image, ImageAffine{}, true, std::nullopt}),
            "{" + reference + R"(} "quib.image-object/1")");
  EXPECT_EQ(image_object_text({image, ImageAffine{}, false, std::nullopt}),
            "{" + reference + R"(,"interpolation":"nearest"} "quib.image-object/1")");
  // An affine that differs only by a -0.0 translation is still written, so the default check tells
  // the sign of zero apart.
  EXPECT_EQ(image_object_text({image, ImageAffine{1, 0, 0, 1, 0, -0.0}, true, std::nullopt}),
            R"({"affine":[1.0,0.0,0.0,1.0,0.0,-0.0],)" + reference + R"(} "quib.image-object/1")");
  auto no_chunks = std::make_shared<const VectorContent>(std::vector<std::shared_ptr<const VectorChunk>>{},
                                                          std::vector<VectorSlot>{}, 4);
  // Attaching placed vector content changes the record type to a vector object. The image moves
  // under "fallback", and the content's counter 4 is written as a string.
  EXPECT_EQ(image_object_text({image, ImageAffine{}, true, PlacedVector{no_chunks, true}}),
            R"({"fallback":{)" + reference + R"(},"items":[],"next_item":"4"} "quib.vector-object/1")");
}

std::string vector_object_text(std::vector<std::uint64_t> chunk_counters, std::uint64_t next_item) {
  std::vector<std::shared_ptr<const VectorChunk>> chunks;
  for (std::uint64_t counter : chunk_counters) {
    auto chunk = std::make_shared<VectorChunk>();
    chunk->identity = new_random_identity();
    chunk->items = std::make_shared<const std::vector<VectorItem>>();
    chunk->next_item = counter;
    chunks.push_back(std::move(chunk));
  }
  HandleTable<VectorObject> table;
  table.insert_object(new_random_identity(),
                      VectorObject{std::make_shared<const VectorContent>(chunks, std::vector<VectorSlot>{}, next_item)})
      .value();
  PackageInventory inventory = new_package_inventory(false, RecordContext::Package);
  Result<PackageJson> record = encode_vector_object_record(object_change(table, 0), inventory);
  if (!record) return record.error();
  std::string text = json_text(*record->find("data"));
  // Each chunk identity is 32 hex characters. Replacing them in chunk order makes the text
  // independent of the random identities.
  for (const auto& chunk : chunks) text.replace(text.find(chunk->identity.hex()), 32, "CHUNK");
  return text;
}

TEST(VectorObjectRecord, ItemsAndTheLargestCounter) {
  EXPECT_EQ(vector_object_text({}, 0), "{}");
  // The object's own counter is 0 and the chunks hold 7 and 12; the largest, 12, is written.
  EXPECT_EQ(vector_object_text({7, 12}, 0), R"({"items":[{"ref":"CHUNK"},{"ref":"CHUNK"}],"next_item":"12"})");
  // A single chunk with counter 0 and an object counter of 0 still yields "next_item":"1".
  EXPECT_EQ(vector_object_text({0}, 0), R"({"items":[{"ref":"CHUNK"}],"next_item":"1"})");
}

}  // namespace
}  // namespace quib::raster_source_records_test
