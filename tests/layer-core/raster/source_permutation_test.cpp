/*
 * Checks that permute_source rebuilds a DecodedSource with its samples moved by a
 * SamplePermutation. It also checks that orientation_permutation builds such a permutation for
 * orientations 1 to 8. Tests read the output tiles back and compare each byte with pattern_byte at
 * the point that source_point gives for the same orientation, or with zero outside the new
 * picture. Other tests cover tiles shared rather than rebuilt (identity and tile-aligned shifts),
 * new tiles charged against the byte limit, and refusals for inexact matrices, cancellation,
 * failed or mismatched source tiles and invalid output sizes.
 */
#include "layer-core/raster/source_permutation.h"

#include <gtest/gtest.h>

#include <limits>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_read.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::source_permutation_test {
namespace {

using testing::build_source;
using testing::description_of;
using testing::pattern_byte;

using testing::kNoLimit;

struct Point {
  std::uint32_t x, y;
};

// Where output pixel (x, y) comes from for each orientation, from its meaning for a
// w × h source.
Point source_point(int orientation, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  switch (orientation) {
    case 1: return {x, y};
    case 2: return {w - 1 - x, y};          // mirrored left to right
    case 3: return {w - 1 - x, h - 1 - y};  // turned 180°
    case 4: return {x, h - 1 - y};          // mirrored top to bottom
    case 5: return {y, x};                  // transposed
    case 6: return {y, h - 1 - x};          // turned 90° clockwise
    case 7: return {w - 1 - y, h - 1 - x};  // transversed
    case 8: return {w - 1 - y, x};          // turned 90° counter-clockwise
  }
  // Orientations outside 1 to 8 fall through to (0, 0); the tests only ask for 1 to 8.
  return {0, 0};
}

Result<DecodedSource> orient(const DecodedSource& source, std::uint16_t orientation,
                             std::uint64_t byte_limit = kNoLimit) {
  // value() requires an orientation from 1 to 8; the output size comes from the permutation, so
  // turned orientations get their sides exchanged.
  SamplePermutation p = orientation_permutation(orientation, source.width, source.height).value();
  // A fresh flag that is never set.
  CancelFlag cancel;
  return permute_source(source, p.new_width, p.new_height, p, byte_limit, cancel);
}

std::vector<std::uint8_t> samples_at(const DecodedSource& source, TilePosition position) {
  return read_stored_tile(*source.tiles.at(position)).value();
}

TEST(OrientationPermutation, OnlyOneToEight) {
  for (std::uint16_t orientation : {0, 9, 255, 65535})
    EXPECT_EQ(orientation_permutation(orientation, 10, 20), std::nullopt);
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    auto p = orientation_permutation(orientation, 10, 20);
    ASSERT_TRUE(p);
    EXPECT_TRUE(permutation_exact(*p));
    // Orientations 5 to 8 exchange the axes, so a 10 × 20 source becomes 20 × 10.
    bool turned = orientation >= 5;
    EXPECT_EQ(p->new_width, turned ? 20u : 10u);
    EXPECT_EQ(p->new_height, turned ? 10u : 20u);
  }
}

TEST(PermuteSource, TurnsASmallSourceClockwise) {
  DecodedSource source = build_source(3, 2, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit,
                                      [](std::uint32_t x, std::uint32_t y, std::uint32_t) {
                                        // Source rows hold 1, 2, 3 and 11, 12, 13.
                                        return static_cast<std::uint8_t>(10 * y + x + 1);
                                      })
                             .value();
  // Orientation 6 takes output (x, y) from source (y, 1 - x), so the 3 × 2 source becomes 2 × 3.
  DecodedSource turned = orient(source, 6).value();
  EXPECT_EQ(turned.width, 2u);
  EXPECT_EQ(turned.height, 3u);
  std::vector<std::uint8_t> samples = samples_at(turned, {0, 0});
  EXPECT_EQ(samples[0], 11);  // source (0, 1)
  EXPECT_EQ(samples[1], 1);   // source (0, 0)
  // Output (0, 1) reads source (1, 1) = 12, and output (1, 2), at byte 2 × 256 + 1, reads source
  // (2, 0) = 3.
  EXPECT_EQ(samples[256], 12);
  EXPECT_EQ(samples[2 * 256 + 1], 3);
  // Output column 2 is past the new width of 2, so it stays zero.
  EXPECT_EQ(samples[2], 0);
}

TEST(PermuteSource, EveryOrientationOfANonSquareSourceWithPartialTiles) {
  // 300 × 270 needs 2 × 2 tiles whichever way it is turned, and both sides end in partial tiles.
  const std::uint32_t w = 300, h = 270;
  for (SampleFormat format : {SampleFormat::U8, SampleFormat::U16}) {
    DecodedSource source = build_source(w, h, description_of(ChannelLayout::Rgb, format), kNoLimit).value();
    std::uint32_t bpp = source_bytes_per_pixel(source.description);
    for (int orientation = 1; orientation <= 8; ++orientation) {
      SCOPED_TRACE(orientation);
      DecodedSource out = orient(source, orientation).value();
      bool turned = orientation >= 5;
      ASSERT_EQ(out.width, turned ? h : w);
      ASSERT_EQ(out.height, turned ? w : h);
      ASSERT_EQ(out.tiles.size(), 4u);
      for (const auto& [position, tile] : out.tiles) {
        std::vector<std::uint8_t> samples = read_stored_tile(*tile).value();
        for (std::uint32_t i = 0; i < 256; ++i)
          for (std::uint32_t j = 0; j < 256; ++j) {
            std::uint32_t x = position.column * 256 + j, y = position.row * 256 + i;
            bool inside = x < out.width && y < out.height;
            // Outside the picture no source point is needed, since the expected byte is zero.
            Point from = inside ? source_point(orientation, x, y, w, h) : Point{0, 0};
            for (std::uint32_t k = 0; k < bpp; ++k)
              ASSERT_EQ(samples[(i * 256 + j) * bpp + k], inside ? pattern_byte(from.x, from.y, k) : 0)
                  << "output (" << x << ", " << y << ")";
          }
      }
    }
  }
}

TEST(PermuteSource, ExchangedAxesExchangeTheResolution) {
  ColorDescription description = description_of(ChannelLayout::Gray, SampleFormat::U8);
  DecodedSource source = build_source(5, 3, description, kNoLimit).value();
  source.resolution = {300, 1, 72, 1, ResolutionUnit::PerInch};
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    // Exchanging the axes swaps the horizontal and vertical resolutions, 300 and 72.
    ImageResolution expected = orientation >= 5 ? ImageResolution{72, 1, 300, 1, ResolutionUnit::PerInch}
                                                : source.resolution;
    EXPECT_EQ(orient(source, orientation).value().resolution, expected) << orientation;
  }
}

TEST(PermuteSource, RefusesInexactMatrices) {
  DecodedSource source = build_source(4, 4, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit).value();
  CancelFlag cancel;
  // Fields follow the cropped example below: four matrix entries, the x and y offset, then the
  // output size.
  SamplePermutation scaled{2, 0, 0, 1, 0, 0, 4, 4};
  SamplePermutation shear{1, 1, 1, 1, 0, 0, 4, 4};
  SamplePermutation flat{1, 0, 1, 0, 0, 0, 4, 4};
  for (const auto& [name, p] : {std::pair{"scaled", scaled}, std::pair{"shear", shear}, std::pair{"flat", flat}}) {
    SCOPED_TRACE(name);
    // Scaling by 2 and the two singular matrices all fail the exactness check with the same error.
    EXPECT_EQ(permute_source(source, 4, 4, p, kNoLimit, cancel).error(), "Image samples can only be permuted exactly");
  }
}

TEST(PermuteSource, ChargesNewTilesAgainstTheLimit) {
  DecodedSource source = build_source(300, 10, description_of(ChannelLayout::Rgb, SampleFormat::U8), kNoLimit).value();
  // Turning by 180° writes new tiles, so a limit of 0 fails.
  EXPECT_EQ(orient(source, 3, 0).error(), "The image exceeds the memory budget");
  DecodedSource turned = orient(source, 3).value();
  std::uint64_t stored = 0;
  for (const auto& entry : turned.tiles) stored += tile_stored_len(*entry.second->storage);
  // The stored bytes of an unlimited run are exactly enough; one byte less is refused.
  EXPECT_TRUE(orient(source, 3, stored));
  EXPECT_EQ(orient(source, 3, stored - 1).error(), "The image exceeds the memory budget");
}

TEST(PermuteSource, IdentitySharesEveryTile) {
  DecodedSource source = build_source(600, 300, description_of(ChannelLayout::Rgb, SampleFormat::U8), kNoLimit).value();
  // Sharing costs nothing, so even a limit of 0 passes.
  DecodedSource same = orient(source, 1, 0).value();
  ASSERT_EQ(same.tiles.size(), 6u);
  // Same pointers: the tile objects themselves are shared.
  for (const auto& [position, tile] : source.tiles) EXPECT_EQ(same.tiles.at(position), tile);
}

TEST(PermuteSource, AlignedShiftsShareTilesThatCoverTheSamePixels) {
  DecodedSource source = build_source(600, 300, description_of(ChannelLayout::Rgb, SampleFormat::U8), kNoLimit).value();
  CancelFlag cancel;
  // Cropping 256 columns from the left: the remaining columns line up with whole tiles.
  SamplePermutation cropped{1, 0, 0, 1, 256, 0, 344, 300};
  DecodedSource out = permute_source(source, 344, 300, cropped, kNoLimit, cancel).value();
  EXPECT_EQ(out.tiles.at({0, 0}), source.tiles.at({1, 0}));
  // Each shared tile sits one tile column to the left of its source tile.
  EXPECT_EQ(out.tiles.at({1, 1}), source.tiles.at({2, 1}));
  // Keeping only 300 columns: the second output tile column covers 44 pixels, its source
  // tile 256, so it is made anew.
  SamplePermutation narrowed{1, 0, 0, 1, 0, 0, 300, 300};
  DecodedSource narrow = permute_source(source, 300, 300, narrowed, kNoLimit, cancel).value();
  EXPECT_EQ(narrow.tiles.at({0, 0}), source.tiles.at({0, 0}));
  EXPECT_NE(narrow.tiles.at({1, 0}), source.tiles.at({1, 0}));
  std::vector<std::uint8_t> samples = samples_at(narrow, {1, 0});
  // Output byte 43 × 3 is picture column 299, the last one kept.
  EXPECT_EQ(samples[43 * 3], pattern_byte(299, 0, 0));
  EXPECT_EQ(samples[44 * 3], 0);
}

TEST(PermuteSource, CancelledBeforeTheFirstTile) {
  DecodedSource source = build_source(2, 2, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit).value();
  SamplePermutation p = orientation_permutation(1, 2, 2).value();
  CancelFlag cancel;
  // The flag is already set, so even the 2 × 2 identity is refused.
  cancel.set();
  EXPECT_EQ(permute_source(source, 2, 2, p, kNoLimit, cancel).error(), "The image operation was cancelled");
}

TEST(PermuteSource, SourceTileFailuresEndThePermutation) {
  DecodedSource source = build_source(300, 2, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit).value();
  // Mirroring reads tile (1, 0), and its recorded failure message becomes the permutation's error.
  record_tile_failure(*source.tiles.at({1, 0})->storage, "Raster tile integrity check failed");
  EXPECT_EQ(orient(source, 2).error(), "Raster tile integrity check failed");
}

TEST(PermuteSource, SourceTilesOfAnotherFormatAreRefused) {
  DecodedSource source = build_source(20, 2, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit).value();
  DecodedSource wide = build_source(20, 2, description_of(ChannelLayout::Rgba, SampleFormat::U16), kNoLimit).value();
  DecodedSource mixed = source;
  // The description now claims 8-byte RGBA U16 pixels while the tiles still hold 1-byte gray ones.
  mixed.description = wide.description;
  EXPECT_EQ(orient(mixed, 2).error(), "Invalid source tile layout");
}

TEST(PermuteSource, OutputIsValidated) {
  DecodedSource source = build_source(4, 4, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit).value();
  SamplePermutation p = orientation_permutation(1, 4, 4).value();
  CancelFlag cancel;
  // A zero-width output fails the same size check as the builder.
  EXPECT_EQ(permute_source(source, 0, 4, p, kNoLimit, cancel).error(), "Unsupported source dimensions");
}

}  // namespace
}  // namespace quib::source_permutation_test
