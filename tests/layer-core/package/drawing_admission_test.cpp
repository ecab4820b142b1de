/*
 * Tests check_publish_limits and admit_drawing on one sealed 8×8 RGB photo drawing. Each case
 * tightens or loosens a single field of kPlacementLimits, so each limit's own message shows.
 * limits_outcome folds a Status into "ok" or its error text, so every expectation is one string
 * comparison. Some cases edit the drawing after sealing, because the limit checks read the artwork
 * as it stands.
 */
#include <gtest/gtest.h>

#include <limits>

#include "layer-core/package/drawing_admission.h"
#include "layer-core/package/drawing_seal.h"
#include "tests/layer-core/document/artwork_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib {
namespace {

// The largest revision value, which admit_drawing refuses as an exhausted revision.
constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

// Returns "ok" on success and the error text otherwise.
std::string limits_outcome(const Drawing& drawing, PublishLimits limits) {
  Status status = check_publish_limits(drawing, limits);
  return status ? "ok" : status.error();
}

// Builds an 8×8 RGB U8 source with no decode limit, wraps it as the raster content of a photo
// artwork and seals that artwork; either .value() ends the test if building or sealing fails.
Drawing photo_drawing() {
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
  // With zero resident bytes allowed, the nonempty photo must exceed the memory limit.
  limits.max_resident_bytes = 0;
  EXPECT_EQ(limits_outcome(photo, limits), "The drawing exceeds the memory limit");

  // A paint raster with nothing published counts the size it was made with.
  Drawing unpublished = photo_drawing();
  // A raster that carries only a size figure replaces the first paint source's tiles.
  auto raster = std::make_shared<Raster>();
  raster->size_figure = kNewRasterSizeFigure;
  unpublished.artwork.paint_sources.object_mut(0)->tiles.raster = raster;
  limits = kPlacementLimits;
  // A working bound equal to the size figure passes and one less fails, so the comparison is
  // inclusive.
  limits.max_working_bytes = kNewRasterSizeFigure;
  EXPECT_EQ(limits_outcome(unpublished, limits), "ok");
  limits.max_working_bytes = kNewRasterSizeFigure - 1;
  EXPECT_EQ(limits_outcome(unpublished, limits), "The drawing exceeds the memory limit");

  // An empty artwork passes even a zero resident bound, so it is counted as zero bytes.
  testing::ArtworkBuilder empty;
  limits = kPlacementLimits;
  limits.max_resident_bytes = 0;
  EXPECT_EQ(limits_outcome(seal_drawing(empty.artwork()).value(), limits), "ok");
}

// The last limit is the package dry run's manifest bound.
TEST(PublishLimits, ManifestBound) {
  const Drawing photo = photo_drawing();
  PublishLimits limits = kPlacementLimits;
  limits.max_manifest_bytes = 1;
  EXPECT_EQ(limits_outcome(photo, limits), "Artwork metadata exceeds package limit");
}

TEST(PublishLimits, SidesAndLayers) {
  const Drawing photo = photo_drawing();
  PublishLimits limits = kPlacementLimits;
  // The photo is 8 pixels wide, so a max side of 7 refuses it.
  limits.max_side = 7;
  EXPECT_EQ(limits_outcome(photo, limits), "Invalid or oversized artwork");

  // The limits read the sources as they are; the seal's invariants would refuse this one.
  Drawing wide_base = photo_drawing();
  DecodedSource wide;
  // A 131073-pixel width that the placement limits refuse even though the drawing stays sealed.
  wide.width = 131073;
  wide.height = 1;
  wide_base.artwork.paint_sources.object_mut(0)->base->image =
      new_raster_content(std::make_shared<const DecodedSource>(std::move(wide)));
  EXPECT_EQ(limits_outcome(wide_base, kPlacementLimits), "Source image exceeds the dimension limit");

  testing::ArtworkBuilder layered;
  std::vector<AuthoredHandle> layers;
  // 4097 paint layers directly under the root stack.
  for (int i = 0; i < 4097; ++i) layers.push_back(layered.add_paint_layer());
  layered.set_entries(layered.root_stack(), layers);
  auto sealed = seal_drawing(layered.artwork());
  // Sealing accepts this many layers; only the publish limits refuse them.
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
  // The photo passes the limits, but a revision at the uint64 maximum is refused on its own.
  photo.artwork_revision = kUnbounded;
  Status status = admit_drawing(photo, kPlacementLimits);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), "Invalid artwork revision");
}

}  // namespace
}  // namespace quib
