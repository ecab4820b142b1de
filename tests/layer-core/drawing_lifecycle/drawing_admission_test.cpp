/*
 * Tests the publish-limit checks and drawing admission on sealed drawings. photo_drawing seals an
 * artwork around one decoded 8 x 8 RGB source. Each test lowers or raises one field of
 * kPlacementLimits and expects check_publish_limits to turn "ok" into a specific error text. The
 * cases cover resident and working memory estimates at their exact edges, the manifest bound,
 * source sides and live occurrence counts. A last test checks that admit_drawing refuses an
 * artwork revision of all ones.
 */
#include <gtest/gtest.h>

#include <limits>

#include "layer-core/drawing_lifecycle/drawing_admission.h"
#include "layer-core/drawing_lifecycle/drawing_seal.h"
#include "tests/layer-core/artwork/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::drawing_admission_test {
namespace {

// All ones: a limit that never binds, and also the revision admit_drawing refuses as exhausted.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

std::string limits_outcome(const Drawing& drawing, PublishLimits limits) {
  Status status = check_publish_limits(drawing, limits);
  // Returns "ok" or the error text, so expectations compare plain strings.
  return status ? "ok" : status.error();
}

Drawing photo_drawing() {
  // An 8 x 8 RGB U8 source with no build limit; both .value() calls expect building and sealing to
  // succeed.
  DecodedSource source = testing::build_source(8, 8, testing::description_of(ChannelLayout::Rgb, SampleFormat::U8),
                                               testing::kNoLimit)
                             .value();
  return seal_drawing(testing::photo_artwork(new_raster_content(std::make_shared<const DecodedSource>(std::move(source)))))
      .value();
}

TEST(PublishLimits, MemoryBounds) {
  const Drawing photo = photo_drawing();
  PublishLimits limits = kPlacementLimits;
  EXPECT_EQ(limits_outcome(photo, limits), "ok");
  // The photo's decoded data exceeds a zero resident limit.
  limits.max_resident_bytes = 0;
  EXPECT_EQ(limits_outcome(photo, limits), "The drawing exceeds the memory limit");

  // A paint raster with nothing published counts the size it was made with.
  Drawing unpublished = photo_drawing();
  auto raster = std::make_shared<Raster>();
  raster->size_figure = kNewRasterSizeFigure;
  // Paint source 0 gets a raster with only size_figure set, so the working estimate uses that
  // figure; the limit passes at the figure and fails one below it.
  unpublished.artwork.paint_sources.object_mut(0)->tiles.raster = raster;
  limits = kPlacementLimits;
  limits.max_working_bytes = kNewRasterSizeFigure;
  EXPECT_EQ(limits_outcome(unpublished, limits), "ok");
  limits.max_working_bytes = kNewRasterSizeFigure - 1;
  EXPECT_EQ(limits_outcome(unpublished, limits), "The drawing exceeds the memory limit");

  testing::ArtworkBuilder empty;
  limits = kPlacementLimits;
  limits.max_resident_bytes = 0;
  // An empty artwork passes even a zero resident limit.
  EXPECT_EQ(limits_outcome(seal_drawing(empty.artwork()).value(), limits), "ok");
}

// The last limit is the package dry run's manifest bound.
TEST(PublishLimits, ManifestBound) {
  const Drawing photo = photo_drawing();
  PublishLimits limits = kPlacementLimits;
  limits.max_manifest_bytes = 1;
  EXPECT_EQ(limits_outcome(photo, limits), "Artwork metadata exceeds package limit");
}

// A drawing of paint sources whose rasters have nothing published, made with these sizes.
Drawing with_unpublished_rasters(std::initializer_list<std::uint64_t> size_figures) {
  testing::ArtworkBuilder builder;
  std::vector<AuthoredHandle> sources;
  // All sources are added before sealing; the loop below then pairs handles with figures by
  // position.
  for (std::size_t i = 0; i < size_figures.size(); ++i) sources.push_back(builder.add_paint_source());
  Drawing drawing = seal_drawing(builder.artwork()).value();
  auto source = sources.begin();
  for (std::uint64_t size_figure : size_figures) {
    auto raster = std::make_shared<Raster>();
    raster->size_figure = size_figure;
    // Each raster is installed after sealing, so the seal never sees these rasters.
    drawing.artwork.paint_sources.object_mut(*source++)->tiles.raster = raster;
  }
  return drawing;
}

TEST(PublishLimits, MemoryBoundsAtTheirEdges) {
  const Drawing photo = photo_drawing();
  const DecodedSource& source = *photo.artwork.paint_sources.get(0)->base->image.content->photo();
  // The resident figure below counts exactly one tile entry, so the source must hold one tile.
  ASSERT_EQ(source.tiles.size(), 1u);
  const std::uint64_t stored = tile_resident_bytes(*source.tiles.begin()->second->storage)->size();
  // The decoded source with its one tile entry and the tile's stored bytes, and the content.
  const std::uint64_t resident = 88 + 96 + stored + 112;
  // Two rasters of 2^63 bytes each: the working estimate stays at all ones instead of wrapping.
  const Drawing saturated = with_unpublished_rasters({1ull << 63, 1ull << 63});

  struct Case {
    const char* name;
    const Drawing* drawing;
    std::uint64_t max_resident_bytes;
    std::uint64_t max_working_bytes;
    const char* outcome;
  };
  constexpr char kOver[] = "The drawing exceeds the memory limit";
  // Each limit is tested at its estimate and one below: the estimate passes and one less fails, so
  // both checks are inclusive bounds.
  const Case cases[] = {
      {"resident at its estimate", &photo, resident, kUnbounded, "ok"},
      {"resident one below", &photo, resident - 1, kUnbounded, kOver},
      {"saturated working unbounded", &saturated, 0, kUnbounded, "ok"},
      {"saturated working one below all ones", &saturated, 0, kUnbounded - 1, kOver},
  };
  for (const Case& c : cases) {
    PublishLimits limits = kPlacementLimits;
    limits.max_resident_bytes = c.max_resident_bytes;
    limits.max_working_bytes = c.max_working_bytes;
    EXPECT_EQ(limits_outcome(*c.drawing, limits), c.outcome) << c.name;
  }
}

TEST(PublishLimits, SidesAndLayers) {
  const Drawing photo = photo_drawing();
  PublishLimits limits = kPlacementLimits;
  // Below the photo's 8-pixel side.
  limits.max_side = 7;
  EXPECT_EQ(limits_outcome(photo, limits), "Invalid or oversized artwork");

  // The limits read the sources as they are; the seal's invariants would refuse this one.
  Drawing wide_base = photo_drawing();
  DecodedSource wide;
  wide.width = 131073;
  wide.height = 1;
  wide_base.artwork.paint_sources.object_mut(0)->base->image =
      new_raster_content(std::make_shared<const DecodedSource>(std::move(wide)));
  // The source is swapped in after sealing and reported by the limit check.
  EXPECT_EQ(limits_outcome(wide_base, kPlacementLimits), "Source image exceeds the dimension limit");

  testing::ArtworkBuilder layered;
  std::vector<AuthoredHandle> layers;
  // 4097 layers in the root stack seal without error but exceed kPlacementLimits; raising
  // max_live_occurrences to exactly 4097 passes.
  for (int i = 0; i < 4097; ++i) layers.push_back(layered.add_paint_layer());
  layered.set_entries(layered.root_stack(), layers);
  auto sealed = seal_drawing(layered.artwork());
  ASSERT_TRUE(sealed) << drawing_error_text(sealed.error());
  const Drawing& crowded = *sealed;
  EXPECT_EQ(limits_outcome(crowded, kPlacementLimits), "Invalid or oversized artwork");
  limits = kPlacementLimits;
  limits.max_live_occurrences = 4097;
  EXPECT_EQ(limits_outcome(crowded, limits), "ok");
}

TEST(AdmitDrawing, ThePhotoDrawingIsAdmittedAndAnExhaustedRevisionIsNot) {
  Drawing photo = photo_drawing();
  EXPECT_TRUE(admit_drawing(photo, kPlacementLimits));
  // An all-ones artwork revision makes the otherwise admitted photo drawing fail.
  photo.artwork_revision = kUnbounded;
  Status status = admit_drawing(photo, kPlacementLimits);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Invalid artwork revision");
}

}  // namespace
}  // namespace quib::drawing_admission_test
