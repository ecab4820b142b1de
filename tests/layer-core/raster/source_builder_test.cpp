/*
 * Checks that a SourceBuilder turns decoded rows into 256 × 256 tiles and then a DecodedSource.
 * Rows are pushed one at a time with push_source_row. Every 256th row and the last row cut a band
 * into a row of tiles whose stored bytes are charged against the byte limit. finish_source refuses
 * a picture with rows missing or with a bad resolution. Most tests build through build_source and
 * compare each tile, read back with read_stored_tile, against pattern_byte inside the picture and
 * zero outside it.
 */
#include "layer-core/raster/source_builder.h"

#include <gtest/gtest.h>

#include <limits>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_read.h"
#include "tests/layer-core/raster/raster_test_support.h"

namespace quib::source_builder_test {
namespace {

using testing::build_source;
using testing::description_of;
using testing::pattern_byte;

using testing::kNoLimit;

// Expects the tile to be present and readable.
std::vector<std::uint8_t> tile_samples(const DecodedSource& source, TilePosition position) {
  return read_stored_tile(*source.tiles.at(position)).value();
}

// Every byte of every tile: the pattern inside the picture, zero outside.
void expect_tiles_hold_the_picture(const DecodedSource& source) {
  std::uint32_t bpp = source_bytes_per_pixel(source.description);
  for (const auto& [position, tile] : source.tiles) {
    std::vector<std::uint8_t> samples = read_stored_tile(*tile).value();
    // Edge tiles are still full 256 × 256 blocks of bpp-byte pixels.
    ASSERT_EQ(samples.size(), std::size_t{bpp} * 65536);
    for (std::uint32_t i = 0; i < 256; ++i)
      for (std::uint32_t j = 0; j < 256; ++j) {
        // Picture coordinates of row i, column j within the tile.
        std::uint32_t x = position.column * 256 + j, y = position.row * 256 + i;
        bool inside = x < source.width && y < source.height;
        for (std::uint32_t k = 0; k < bpp; ++k)
          ASSERT_EQ(samples[(std::size_t{i} * 256 + j) * bpp + k], inside ? pattern_byte(x, y, k) : 0)
              << "tile (" << position.column << ", " << position.row << ") pixel (" << x << ", "
              << y << ") byte " << k;
      }
  }
}

TEST(SourceBuilder, OnePixelGivesOneZeroFilledTile) {
  DecodedSource source = build_source(1, 1, description_of(ChannelLayout::Gray, SampleFormat::U8), kNoLimit,
                                      [](auto, auto, auto) { return std::uint8_t{200}; })
                             .value();
  ASSERT_EQ(source.tiles.size(), 1u);
  std::vector<std::uint8_t> expected(65536, 0);
  // The single pixel sits at byte 0; the other 65535 bytes of the tile stay zero.
  expected[0] = 200;
  EXPECT_EQ(tile_samples(source, {0, 0}), expected);
  // With no resolution set, the source carries none.
  EXPECT_EQ(source.resolution.unit, ResolutionUnit::None);
}

// Without encoder threads the band is encoded and charged at its cut.
TEST(SourceBuilder, CutsBandsEvery256RowsAndAtTheLastRow) {
  ColorDescription description = description_of(ChannelLayout::Rgb, SampleFormat::U16);
  // 257 × 513 with 6-byte pixels (three 16-bit channels) needs 2 tile columns and 3 tile rows, and
  // the last band is a single row.
  SourceBuilder builder = new_source_builder(257, 513, description, kNoLimit, 1).value();
  std::vector<std::uint8_t> row(257 * 6);
  std::vector<std::size_t> tiles_after;
  for (std::uint32_t y = 0; y < 513; ++y) {
    for (std::uint32_t x = 0; x < 257; ++x)
      for (std::uint32_t k = 0; k < 6; ++k) row[x * 6 + k] = pattern_byte(x, y, k);
    ASSERT_TRUE(push_source_row(builder, row));
    // After 255 rows nothing is charged, and the 256th row cuts the first band; the charge only
    // grows afterwards, so every later check reads 1.
    if (y == 254 || y == 255 || y == 510 || y == 511 || y == 512)
      tiles_after.push_back(builder.charged_bytes() > 0 ? 1 : 0);
  }
  DecodedSource source = finish_source(std::move(builder)).value();
  std::vector<TilePosition> positions;
  for (const auto& entry : source.tiles) positions.push_back(entry.first);
  // The map orders positions by column first, then by row.
  EXPECT_EQ(positions, (std::vector<TilePosition>{{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(tiles_after, (std::vector<std::size_t>{0, 1, 1, 1, 1}));
  expect_tiles_hold_the_picture(source);
}

TEST(SourceBuilder, ChargesStoredBytesAtEachCut) {
  ColorDescription description = description_of(ChannelLayout::Gray, SampleFormat::U8);
  SourceBuilder builder = new_source_builder(300, 300, description, kNoLimit, 1).value();
  std::vector<std::uint8_t> row(300, 5);
  // 255 rows stay below the first cut, so nothing is charged yet.
  for (int y = 0; y < 255; ++y) ASSERT_TRUE(push_source_row(builder, row));
  EXPECT_EQ(builder.charged_bytes(), 0u);
  ASSERT_TRUE(push_source_row(builder, row));
  std::uint64_t after_first_band = builder.charged_bytes();
  EXPECT_GT(after_first_band, 0u);
  // Rows 256 to 299 end at the last row, which cuts and charges the second band.
  for (int y = 256; y < 300; ++y) ASSERT_TRUE(push_source_row(builder, row));
  EXPECT_GT(builder.charged_bytes(), after_first_band);
  std::uint64_t charged = builder.charged_bytes();
  DecodedSource source = finish_source(std::move(builder)).value();
  std::uint64_t stored = 0;
  for (const auto& entry : source.tiles) stored += tile_stored_len(*entry.second->storage);
  // The charge is exactly the stored length of every tile in the result.
  EXPECT_EQ(stored, charged);
}

TEST(SourceBuilder, RoundTripsEveryLayoutAndSampleFormat) {
  struct Case {
    ChannelLayout layout;
    SampleFormat format;
  } cases[] = {
      {ChannelLayout::Gray, SampleFormat::U8},       {ChannelLayout::GrayAlpha, SampleFormat::U8},
      {ChannelLayout::Rgb, SampleFormat::U8},        {ChannelLayout::Rgba, SampleFormat::U8},
      {ChannelLayout::Cmyk, SampleFormat::U8},       {ChannelLayout::Gray, SampleFormat::U16},
      {ChannelLayout::GrayAlpha, SampleFormat::U16}, {ChannelLayout::Rgb, SampleFormat::U16},
      {ChannelLayout::Rgba, SampleFormat::U16},      {ChannelLayout::Cmyk, SampleFormat::U16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(channel_layout_name(c.layout)) + " " + std::string(sample_format_name(c.format)));
    // 270 × 260 spills just past one tile on both sides, giving 2 × 2 tiles.
    DecodedSource source = build_source(270, 260, description_of(c.layout, c.format), kNoLimit).value();
    EXPECT_EQ(source.tiles.size(), 4u);
    // Tiles carry the descriptor derived from the source's colour description.
    EXPECT_EQ(source.tiles.begin()->second->descriptor, source_tile_descriptor(source.description));
    expect_tiles_hold_the_picture(source);
  }
}

// The band holds only the rows a picture shorter than a tile has; its tiles are the same
// 256-row tiles, zero below the picture, as those of taller pictures.
TEST(SourceBuilder, PicturesShorterThanATileGiveWholeZeroPaddedTiles) {
  ColorDescription description = description_of(ChannelLayout::Rgba, SampleFormat::U16);
  // 600 × 3 gives 3 × 1 tiles, 257 × 255 and 300 × 256 give 2 × 1, and 2 × 257 gives 1 × 2.
  for (auto [width, height] : {std::pair{600u, 3u}, {257u, 255u}, {300u, 256u}, {2u, 257u}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    DecodedSource source = build_source(width, height, description, kNoLimit).value();
    EXPECT_EQ(source.tiles.size(), std::size_t{tiles_for_side(width)} * tiles_for_side(height));
    expect_tiles_hold_the_picture(source);
  }
}

TEST(SourceBuilder, RoundTripsFloatSources) {
  // Halves from 0x3800 (0.5) and singles from 0x3F000000 (0.5), all below 1.
  for (SampleFormat format : {SampleFormat::F16, SampleFormat::F32}) {
    for (ChannelLayout layout : {ChannelLayout::Rgb, ChannelLayout::Rgba}) {
      // Bytes per sample: 2 for F16, 4 for F32.
      std::uint32_t width = sample_bytes(format);
      auto half = [width](std::uint32_t x, std::uint32_t, std::uint32_t k) -> std::uint8_t {
        // The last byte of each sample holds the high byte; the other bytes vary with x and k but
        // stay below 0x80.
        bool top = k % width == width - 1;
        return top ? (width == 2 ? 0x38 : 0x3F) : static_cast<std::uint8_t>((x + k) & 0x7F);
      };
      DecodedSource source = build_source(300, 2, description_of(layout, format), kNoLimit, half).value();
      const RasterTile& tile = *source.tiles.at({1, 0});
      EXPECT_EQ(tile.descriptor.sample, SampleKind::Float);
      std::vector<std::uint8_t> samples = read_stored_tile(tile).value();
      std::uint32_t bpp = source_bytes_per_pixel(source.description);
      // Byte bpp starts pixel 1 of tile column 1, which is picture column 257.
      for (std::uint32_t k = 0; k < bpp; ++k) EXPECT_EQ(samples[bpp + k], half(257, 0, k));
      // Pixel 44 of that tile is column 300, just past the picture, so it is zero.
      EXPECT_EQ(samples[44 * bpp], 0);
    }
  }
}

TEST(SourceBuilder, RefusesExtraRowsWrongRowsAndMissingRows) {
  ColorDescription description = description_of(ChannelLayout::Rgb, SampleFormat::U8);
  SourceBuilder builder = new_source_builder(4, 3, description, kNoLimit).value();
  std::vector<std::uint8_t> row(12, 1);
  // A 4-wide RGB U8 row is 12 bytes, so an 11-byte row is refused.
  EXPECT_EQ(push_source_row(builder, std::span(row).first(11)).error(), "Invalid decoded source row");
  for (int y = 0; y < 2; ++y) ASSERT_TRUE(push_source_row(builder, row));
  // Two of three rows leave the source incomplete.
  EXPECT_EQ(finish_source(std::move(builder)).error(), "Source decoding is incomplete");

  SourceBuilder full = new_source_builder(4, 3, description, kNoLimit).value();
  for (int y = 0; y < 3; ++y) ASSERT_TRUE(push_source_row(full, row));
  // A fourth row is refused, and the refusal still leaves the builder able to finish.
  EXPECT_EQ(push_source_row(full, row).error(), "Invalid decoded source row");
  EXPECT_TRUE(finish_source(std::move(full)));
}

TEST(SourceBuilder, LargerPictureFailsExactlyAfterItsLastRow) {
  ColorDescription description = description_of(ChannelLayout::Gray, SampleFormat::U8);
  SourceBuilder builder = new_source_builder(1, 513, description, kNoLimit).value();
  std::vector<std::uint8_t> row(1, 3);
  for (int y = 0; y < 512; ++y) ASSERT_TRUE(push_source_row(builder, row));
  // The row count moves with the builder; 512 of 513 rows is still one short.
  SourceBuilder copy = std::move(builder);
  EXPECT_EQ(finish_source(std::move(copy)).error(), "Source decoding is incomplete");
}

TEST(SourceBuilder, RefusesUnsupportedSizes) {
  ColorDescription description = description_of(ChannelLayout::Gray, SampleFormat::U8);
  // Each side must be from 1 to 131072; 131072 itself is accepted below.
  for (auto [width, height] : {std::pair{0u, 1u}, {1u, 0u}, {131073u, 1u}, {1u, 131073u}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    EXPECT_EQ(new_source_builder(width, height, description, kNoLimit).error(),
              "Unsupported source dimensions");
  }
  EXPECT_TRUE(new_source_builder(131072, 1, description, kNoLimit));
}

TEST(SourceBuilder, ByteLimitAcceptsTheExactSumAndRefusesOneByteLess) {
  ColorDescription description = description_of(ChannelLayout::Rgba, SampleFormat::U8);
  DecodedSource unlimited = build_source(600, 300, description, kNoLimit).value();
  std::uint64_t stored = 0;
  for (const auto& entry : unlimited.tiles) stored += tile_stored_len(*entry.second->storage);

  // The unlimited build's stored total is the exact cost, so it is the lowest limit that passes.
  EXPECT_TRUE(build_source(600, 300, description, stored));
  EXPECT_EQ(build_source(600, 300, description, stored - 1).error(),
            "Decoded source exceeds the memory budget");
  // Even a 1 × 1 picture stores a nonzero tile, so a limit of 0 fails.
  EXPECT_EQ(build_source(1, 1, description, 0).error(), "Decoded source exceeds the memory budget");
}

TEST(SourceBuilder, CarriesTheResolutionIntoTheSource) {
  ColorDescription description = description_of(ChannelLayout::Gray, SampleFormat::U8);
  SourceBuilder builder = new_source_builder(1, 1, description, kNoLimit).value();
  builder.resolution = {300, 1, 72, 1, ResolutionUnit::PerInch};
  std::uint8_t pixel = 1;
  ASSERT_TRUE(push_source_row(builder, std::span(&pixel, 1)));
  // The resolution set on the builder comes out unchanged in the source.
  EXPECT_EQ(finish_source(std::move(builder)).value().resolution,
            (ImageResolution{300, 1, 72, 1, ResolutionUnit::PerInch}));

  SourceBuilder zero = new_source_builder(1, 1, description, kNoLimit).value();
  zero.resolution = {0, 1, 72, 1, ResolutionUnit::PerInch};
  ASSERT_TRUE(push_source_row(zero, std::span(&pixel, 1)));
  // A zero numerator is refused only when finishing, after its row was accepted.
  EXPECT_EQ(finish_source(std::move(zero)).error(),
            "Image resolution must have positive numerators and denominators");
}

}  // namespace
}  // namespace quib::source_builder_test
