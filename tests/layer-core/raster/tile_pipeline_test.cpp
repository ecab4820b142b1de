/*
 * Tests the tile pipeline, which turns pushed pixel rows into stored, checksummed tiles using one
 * or more encoder workers. Each picture is built once with a single worker as the reference, then
 * with each worker count. Tiles are compared in making order, band by band and left to right.
 * Other tests drive a SourceBuilder through new_source_builder, push_source_row and finish_source.
 * They check that a byte limit or a bad pixel fails at the same tile for every worker count, what
 * becomes of a refusal when the builder is dropped early, and how QUIB_TILE_WORKERS sets the
 * worker count.
 */
#include "layer-core/raster/tile_pipeline.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/source_builder.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::tile_pipeline_test {
namespace {

using testing::build_source;
using testing::description_of;
using testing::kNoLimit;
using testing::pattern_byte;
using testing::PixelFunction;

// Without threads, two threads for several tiles each, and more threads than tiles.
constexpr std::uint32_t kWorkerCounts[] = {1, 2, 8};

// Noise: blocks that hardly compress, so that every tile's stored length differs.
std::uint8_t noise_byte(std::uint32_t x, std::uint32_t y, std::uint32_t k) {
  // Mixing the coordinates and byte index with multiplications and shifts gives bytes that change
  // from pixel to pixel, so each tile compresses by a different amount.
  std::uint32_t v = (x * 2654435761u) ^ (y * 40503u) ^ (k * 97u);
  return static_cast<std::uint8_t>(v >> 13 ^ v >> 3);
}

// The source's tiles in the order they were made: band by band, left to right.
std::vector<const RasterTile*> in_making_order(const DecodedSource& source) {
  std::vector<std::pair<TilePosition, const RasterTile*>> tiles;
  for (const auto& [position, tile] : source.tiles) tiles.emplace_back(position, tile.get());
  // Sorting by (row, column) puts the first band's tiles first, left to right, whatever order the
  // container keeps them in.
  std::ranges::sort(tiles, {}, [](const auto& entry) { return std::pair{entry.first.row, entry.first.column}; });
  std::vector<const RasterTile*> ordered;
  for (const auto& entry : tiles) ordered.push_back(entry.second);
  return ordered;
}

std::vector<std::uint8_t> stored_bytes(const RasterTile& tile) {
  // Copies the stored part out so tiles can be compared with ==; both iterators come from ranges
  // over the same storage.
  return std::vector<std::uint8_t>(tile_owned_bytes(*tile.storage).value().bytes().begin(),
                                   tile_owned_bytes(*tile.storage).value().bytes().end());
}

struct PictureCase {
  const char* name;
  std::uint32_t width;
  std::uint32_t height;
  ChannelLayout layout;
  SampleFormat format;
};

// Tiles are 256 pixels a side. 600 × 700 makes three bands of three; 257 × 513 leaves edge tiles
// one pixel wide and one pixel tall; 700 × 3 is one band of three short tiles; 100 × 1000 is one
// column of four.
const PictureCase kPictures[] = {
    {"three bands of three tiles", 600, 700, ChannelLayout::Rgb, SampleFormat::U8},
    {"byte planes, edge tiles", 257, 513, ChannelLayout::Rgba, SampleFormat::U16},
    {"shorter than a tile", 700, 3, ChannelLayout::Gray, SampleFormat::U8},
    {"one tile column", 100, 1000, ChannelLayout::Cmyk, SampleFormat::U8},
};

TEST(TilePipeline, EveryWorkerCountMakesTheSameTilesInTheSameOrder) {
  for (const PictureCase& picture : kPictures) {
    SCOPED_TRACE(picture.name);
    ColorDescription description = description_of(picture.layout, picture.format);
    // The single-worker build is the reference that every worker count is held to.
    DecodedSource alone = build_source(picture.width, picture.height, description, kNoLimit, noise_byte, 1).value();
    for (std::uint32_t workers : kWorkerCounts) {
      SCOPED_TRACE(::testing::Message() << workers << " workers");
      DecodedSource built =
          build_source(picture.width, picture.height, description, kNoLimit, noise_byte, workers).value();
      std::vector<const RasterTile*> expected = in_making_order(alone);
      std::vector<const RasterTile*> tiles = in_making_order(built);
      // ASSERT stops this worker count at a count mismatch, so the indexing below stays in range.
      ASSERT_EQ(tiles.size(), expected.size());
      for (std::size_t i = 0; i < tiles.size(); ++i) {
        const RasterTile& tile = *tiles[i];
        EXPECT_EQ(tile.descriptor, expected[i]->descriptor);
        EXPECT_EQ(tile.compare_key, expected[i]->compare_key);
        std::vector<std::uint8_t> bytes = stored_bytes(tile);
        EXPECT_EQ(bytes, stored_bytes(*expected[i]));
        // Identities are taken on the builder's thread, one after another in tile order.
        if (i > 0) {
          // Consecutive ids also show that no tile was skipped or made twice.
          EXPECT_EQ(tile.tile_id, tiles[i - 1]->tile_id + 1);
        }
        // The block's CRC-32 was made with it.
        const StoredChecksum* checksum = tile.storage->integrity.checksum.get();
        ASSERT_NE(checksum, nullptr);
        EXPECT_EQ(checksum->length, bytes.size());
        // zlib's crc32_z, seeded with 0 over the copied bytes, must give the stored CRC-32.
        EXPECT_EQ(checksum->crc32, crc32_z(0, bytes.data(), bytes.size()));
      }
    }
  }
}

// The outcome of a build: the failure text, and the stored bytes charged when it came (which
// tells the tile that failed), or success.
struct BuildOutcome {
  std::optional<std::string> failure;
  // On success this holds the sum of the finished tiles' stored lengths, not the builder's charge.
  std::uint64_t charged = 0;
  // The defaulted == compares both fields, so the right failure reported at the wrong tile still
  // fails the test.
  bool operator==(const BuildOutcome&) const = default;
};

// gtest calls PrintTo to show an outcome readably when EXPECT_EQ fails.
void PrintTo(const BuildOutcome& outcome, std::ostream* out) {
  *out << (outcome.failure ? *outcome.failure : "success") << " with " << outcome.charged << " bytes charged";
}

BuildOutcome build_outcome(const PictureCase& picture, std::uint64_t limit, const PixelFunction& pixel,
                           std::uint32_t workers) {
  std::uint32_t bpp = source_bytes_per_pixel(description_of(picture.layout, picture.format));
  SourceBuilder builder = new_source_builder(picture.width, picture.height,
                                             description_of(picture.layout, picture.format), limit, workers)
                              .value();
  std::vector<std::uint8_t> row(std::size_t{picture.width} * bpp);
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width; ++x)
      for (std::uint32_t k = 0; k < bpp; ++k) row[std::size_t{x} * bpp + k] = pixel(x, y, k);
    // A refused push returns at once with the charge at that moment, which identifies the tile
    // that went past the limit.
    if (Status pushed = push_source_row(builder, row); !pushed) return {pushed.error(), builder.charged_bytes()};
  }
  // The charge is read before finish_source takes the builder by move, because the builder cannot
  // be asked afterwards.
  std::uint64_t charged = builder.charged_bytes();
  Result<DecodedSource> finished = finish_source(std::move(builder));
  if (!finished) return {finished.error(), charged};
  std::uint64_t stored = 0;
  // On success the outcome's number is the total stored length, which the budget test compares
  // with sums[9].
  for (const auto& entry : finished->tiles) stored += tile_stored_len(*entry.second->storage);
  return {std::nullopt, stored};
}

// The stored length of every tile in making order, from a build without a limit.
std::vector<std::uint64_t> stored_lengths(const PictureCase& picture) {
  DecodedSource source =
      build_source(picture.width, picture.height, description_of(picture.layout, picture.format), kNoLimit,
                   noise_byte, 1)
          .value();
  std::vector<std::uint64_t> lengths;
  for (const RasterTile* tile : in_making_order(source)) lengths.push_back(tile_stored_len(*tile->storage));
  return lengths;
}

TEST(TilePipeline, TheByteLimitRefusesAtTheSameTileForEveryWorkerCount) {
  const PictureCase& picture = kPictures[0];
  std::vector<std::uint64_t> lengths = stored_lengths(picture);
  // 600 × 700 gives nine tiles.
  ASSERT_EQ(lengths.size(), 9u);
  std::vector<std::uint64_t> sums(1, 0);
  // sums[i] is the stored total of the first i tiles in making order, so sums[3] ends the first
  // band and sums[9] covers the whole picture.
  for (std::uint64_t length : lengths) sums.push_back(sums.back() + length);
  const std::string budget = kDecodedSourceExceedsBudget;
  // A boundary after tile 4 (in the second band), at the end of the first band and at the last tile.
  struct Case {
    std::uint64_t limit;
    BuildOutcome expected;
  } cases[] = {
      {sums[4] - 1, {budget, sums[4]}},      {sums[4], {budget, sums[5]}},
      {sums[4] + 1, {budget, sums[5]}},      {sums[3] - 1, {budget, sums[3]}},
      {sums[3], {budget, sums[4]}},          {sums[9] - 1, {budget, sums[9]}},
      {sums[9], {std::nullopt, sums[9]}},    {0, {budget, sums[1]}},
  };
  // Only a charge above the limit is refused. With limit sums[4] − 1, the fourth tile brings the
  // charge to sums[4] and is refused. With limit sums[4], that tile fits exactly and the fifth, at
  // sums[5], is refused. A limit of 0 is passed by the first tile.
  for (const Case& c : cases) {
    for (std::uint32_t workers : kWorkerCounts) {
      SCOPED_TRACE(::testing::Message() << "limit " << c.limit << ", " << workers << " workers");
      EXPECT_EQ(build_outcome(picture, c.limit, noise_byte, workers), c.expected);
    }
  }
}

// Half floats: alpha 1.0 everywhere but in one pixel of two tiles, where it is 2.0.
PixelFunction halves_with_bad_alpha_in(std::vector<TilePosition> bad_tiles) {
  // The list is captured by value, so the returned function does not depend on the argument's
  // lifetime.
  return [bad_tiles](std::uint32_t x, std::uint32_t y, std::uint32_t k) -> std::uint8_t {
    bool bad = std::ranges::any_of(bad_tiles, [&](TilePosition tile) {
      // The bad pixel sits at (5, 7) inside each listed tile of 256 pixels.
      return x == tile.column * 256 + 5 && y == tile.row * 256 + 7;
    });
    // An RGBA half-float pixel has eight bytes, two per channel; k 6 and 7 are alpha's bytes, and
    // only the second one differs in a bad pixel.
    if (k == 6) return 0;
    if (k == 7) return bad ? 0x40 : 0x3C;
    return k % 2 == 0 ? 0 : 0x38;
  };
}

TEST(TilePipeline, TheFirstFailureInTileOrderDecides) {
  const PictureCase picture{"half floats", 600, 700, ChannelLayout::Rgba, SampleFormat::F16};
  const std::string coverage = "HDR requires finite RGB and coverage between zero and one";
  struct Case {
    const char* name;
    std::vector<TilePosition> bad_tiles;
    std::uint64_t limit;
    std::optional<std::string> expected;
  } cases[] = {
      {"a bad tile in the first band before one in the last", {{2, 2}, {1, 0}}, kNoLimit, coverage},
      {"a bad tile after the tile that passes the limit", {{2, 1}}, 1, kDecodedSourceExceedsBudget},
      {"a bad first tile before the limit is passed", {{0, 0}}, 1, coverage},
      {"no bad tile", {}, kNoLimit, std::nullopt},
  };
  // With a limit of 1, the first tile already passes the limit. A bad tile at the first position
  // therefore fails first, while a later bad tile loses to the budget refusal. With no limit, the
  // bad tile earliest in making order is reported, even when another one is listed before it.
  for (const Case& c : cases) {
    for (std::uint32_t workers : kWorkerCounts) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << workers << " workers");
      EXPECT_EQ(build_outcome(picture, c.limit, halves_with_bad_alpha_in(c.bad_tiles), workers).failure, c.expected);
    }
  }
}

// A builder released after a band that it refuses, before that band's outcome was given:
// the refusal is left for whoever runs the importer. Whether the push of the band's last
// row already gives it depends on the encoders' speed; it comes exactly once either way.
TEST(TilePipeline, ARefusalCommittedOnReleaseIsLeftForTheImport) {
  ColorDescription description = description_of(ChannelLayout::Rgb, SampleFormat::U8);
  for (std::uint32_t workers : kWorkerCounts) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    // Clears any refusal left by an earlier iteration or test, so the check below sees only this
    // builder's.
    take_undelivered_source_refusal();
    std::optional<std::string> given;
    {
      // A limit of one byte means the first band must be refused; 256 rows complete that band.
      SourceBuilder builder = new_source_builder(600, 700, description, 1, workers).value();
      std::vector<std::uint8_t> row(600 * 3, 9);
      // Pushing stops at the first refusal, so the builder is dropped before anything more is
      // asked of it.
      for (int y = 0; y < 256 && !given; ++y)
        if (Status pushed = push_source_row(builder, row); !pushed) given = pushed.error();
    }
    std::optional<std::string> left = take_undelivered_source_refusal();
    // Exactly one of the two holds: the refusal came from a push, or it was left for
    // take_undelivered_source_refusal.
    EXPECT_NE(given.has_value(), left.has_value());
    EXPECT_EQ(given.value_or(left.value_or("")), kDecodedSourceExceedsBudget);
    if (workers == 1) {
      EXPECT_TRUE(given);
    }
  }
}

// After a band that the limit refuses, the builder's own refusals give the band's failure:
// the owner would never have pushed on had the band been refused at its cut.
TEST(TilePipeline, ABandRefusedLateOutranksTheBuildersOwnRefusals) {
  ColorDescription description = description_of(ChannelLayout::Rgb, SampleFormat::U8);
  for (std::uint32_t workers : kWorkerCounts) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    SourceBuilder builder = new_source_builder(600, 700, description, 1, workers).value();
    std::vector<std::uint8_t> row(600 * 3, 9);
    Status pushed;
    for (int y = 0; y < 256 && pushed; ++y) pushed = push_source_row(builder, row);
    // A five-byte row is far short of the 1800 bytes that a 600-pixel RGB row takes, so the
    // builder would refuse it on its own account; the band's budget refusal must still be what
    // comes back.
    if (pushed) pushed = push_source_row(builder, std::span(row).first(5));
    EXPECT_EQ(pushed.error(), kDecodedSourceExceedsBudget);
    // finish_source reports the same refusal, and afterwards nothing is left for
    // take_undelivered_source_refusal.
    EXPECT_EQ(finish_source(std::move(builder)).error(), kDecodedSourceExceedsBudget);
    EXPECT_FALSE(take_undelivered_source_refusal());
  }
}

TEST(TilePipeline, ABuilderReleasedMidwayLeavesNothingWhenItsBandsPass) {
  ColorDescription description = description_of(ChannelLayout::Rgb, SampleFormat::U8);
  for (std::uint32_t workers : kWorkerCounts) {
    SCOPED_TRACE(::testing::Message() << workers << " workers");
    {
      // With no limit, 300 rows finish the first band and start the second before the builder is
      // dropped.
      SourceBuilder builder = new_source_builder(600, 700, description, kNoLimit, workers).value();
      std::vector<std::uint8_t> row(600 * 3, 9);
      for (int y = 0; y < 300; ++y) ASSERT_TRUE(push_source_row(builder, row));
    }
    EXPECT_FALSE(take_undelivered_source_refusal());
  }
}

TEST(TilePipeline, WorkerCountComesFromTheProcessorsOrTheTestHook) {
  // Unsetting the variable first gives the natural count that the rejected texts below fall back
  // to.
  ASSERT_EQ(unsetenv("QUIB_TILE_WORKERS"), 0);
  std::uint32_t natural = tile_worker_count();
  EXPECT_GE(natural, 1u);
  EXPECT_LE(natural, kMaxTileWorkers);
  // The texts 1, 3 and 8 are taken as given; 0, 9, a trailing letter and an empty string each fall
  // back to the natural count.
  for (auto [text, expected] : {std::pair{"1", 1u}, {"8", 8u}, {"3", 3u}, {"0", natural}, {"9", natural},
                                {"2x", natural}, {"", natural}}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(setenv("QUIB_TILE_WORKERS", text, 1), 0);
    EXPECT_EQ(tile_worker_count(), expected);
  }
  // Removes the variable so later tests see the natural count.
  ASSERT_EQ(unsetenv("QUIB_TILE_WORKERS"), 0);
}

}  // namespace
}  // namespace quib::tile_pipeline_test
