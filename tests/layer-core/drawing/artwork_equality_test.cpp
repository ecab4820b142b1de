/*
 * Tests artwork_eq and paint_source_eq. Copies compare equal, while artworks from separate
 * new_artwork calls do not. Float fields compare as numbers, so a NaN is never equal, even to
 * itself or through one shared object, and -0.0 equals 0.0. Photo metadata compares by bytes.
 * Paint sources compare by raster watercolour state, by the contents of their pending edits and by
 * colour mode. paint_source builds a 16 x 16 full-colour source on a fresh raster revision, so
 * each case differs only in what it changes afterwards.
 */
#include "layer-core/drawing/artwork_equality.h"

#include <gtest/gtest.h>

#include <limits>

namespace quib::artwork_equality_test {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

PaintSource paint_source(std::optional<WatercolorState> watercolor = std::nullopt) {
  RasterRevision first;
  first.watercolor = watercolor;
  return PaintSource{new_raster_revision(std::move(first)), Extent{16, 16}, nullptr, std::nullopt,
                     ColorMode::FullColor};
}

TEST(ArtworkEquality, CopiesNewArtworksAndNaN) {
  Artwork artwork = new_artwork(40, 30).value();
  Artwork copy = artwork;
  EXPECT_TRUE(artwork_eq(artwork, copy));
  // Two artworks from separate new_artwork calls of equal size must still compare unequal.
  EXPECT_FALSE(artwork_eq(artwork, new_artwork(40, 30).value()));

  // object_mut on the copy must not reach artwork. If it did, both sides would change together and
  // this check would see them as equal.
  copy.compositions.object_mut(0)->blend = true;
  EXPECT_FALSE(artwork_eq(artwork, copy));

  // Both sides hold the very same output object, and still a NaN exposure equals nothing.
  Artwork unnumbered = artwork;
  unnumbered.outputs.object_mut(0)->sdr.exposure = kNaN;
  Artwork same = unnumbered;
  EXPECT_EQ(same.outputs.get(0), unnumbered.outputs.get(0));
  EXPECT_FALSE(artwork_eq(unnumbered, same));
  // Even an artwork compared with itself is unequal, so artwork_eq does not short-cut on identity.
  EXPECT_FALSE(artwork_eq(unnumbered, unnumbered));

  // -0.0 equals 0.0.
  Artwork signed_zero = artwork;
  // This passes only if the new artwork's balance already compares equal to zero.
  signed_zero.outputs.object_mut(0)->sdr.balance = -0.0f;
  EXPECT_TRUE(artwork_eq(artwork, signed_zero));
}

TEST(ArtworkEquality, MetadataByBytes) {
  Artwork artwork = new_artwork(4, 4).value();
  // Each call copies artwork and gives it metadata where only the first field holds a byte content
  // made from the given bytes.
  auto with_exif = [&artwork](std::vector<std::uint8_t> bytes) {
    Artwork changed = artwork;
    changed.photo_metadata =
        std::make_shared<const PhotoMetadata>(PhotoMetadata{new_byte_content(std::move(bytes)), {}, {}});
    return changed;
  };
  // The two byte contents are made separately, so the match comes from equal bytes and not from a
  // shared content object.
  EXPECT_TRUE(artwork_eq(with_exif({1, 2, 3}), with_exif({1, 2, 3})));
  EXPECT_FALSE(artwork_eq(with_exif({1, 2, 3}), with_exif({1, 2, 4})));
  // Metadata on one side and none on the other is unequal.
  EXPECT_FALSE(artwork_eq(with_exif({1, 2, 3}), artwork));
}

TEST(ArtworkEquality, PaintSourcesByRasterStateAndFields) {
  PaintOperation unplaced;
  // A NaN placement makes this operation unequal to itself; the shared-list case below depends on
  // it.
  unplaced.placement.a = kNaN;
  const PendingEdits nan_edits = std::make_shared<const PaintOperationList>(PaintOperationList{unplaced});
  PaintOperation plain;
  const PendingEdits plain_edits = std::make_shared<const PaintOperationList>(PaintOperationList{plain});
  struct Case {
    const char* name;
    PaintSource a;
    PaintSource b;
    bool equal;
  };
  PaintSource shared_edits = paint_source();
  shared_edits.pending_edits = nan_edits;
  PaintSource with_plain = paint_source();
  with_plain.pending_edits = plain_edits;
  PaintSource with_plain_copy = paint_source();
  with_plain_copy.pending_edits = std::make_shared<const PaintOperationList>(PaintOperationList{plain});
  PaintSource gray = paint_source();
  gray.color_mode = ColorMode::Grayscale;
  for (const Case& c : std::vector<Case>{
           {"two empty rasters", paint_source(), paint_source(), true},
           {"equal watercolour states", paint_source(WatercolorState{0.5f, 0.25f, 2}),
            paint_source(WatercolorState{0.5f, 0.25f, 2}), true},
           {"different watercolour states", paint_source(WatercolorState{0.5f, 0.25f, 2}),
            paint_source(WatercolorState{0.5f, 0.25f, 3}), false},
           {"watercolour on one side", paint_source(WatercolorState{0.5f, 0.25f, 2}), paint_source(), false},
           {"equal edits in two lists", with_plain, with_plain_copy, true},
           {"an edit against none", with_plain, paint_source(), false},
           {"one shared list holding a NaN placement", shared_edits, shared_edits, false},
           {"another colour mode", paint_source(), gray, false},
       }) {
    // The shared-list case expects false. Even one list held by both sides is compared element by
    // element, and its NaN placement blocks equality.
    EXPECT_EQ(paint_source_eq(c.a, c.b), c.equal) << c.name;
  }
}

}  // namespace
}  // namespace quib::artwork_equality_test
