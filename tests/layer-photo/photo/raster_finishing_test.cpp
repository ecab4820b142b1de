/*
 * Tests the helpers that turn a decoded buffer into a finished source. check_decoded_budget first
 * refuses empty or oversized sides, then overflow, then a total over the codec budget, and returns
 * the buffer length. finish_decoded_raster checks the buffer length, stores tiles within the
 * decoded budget and applies the orientation; apply_orientation also sets or clears the
 * resolution.
 */
#include "layer-photo/photo/raster_finishing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layer-core/raster/raster_tile.h"
#include "layer-core/raster/stored_tile_read.h"

namespace quib::raster_finishing_test {
namespace {

// The decoded budget stays at 1 << 20 bytes; only the codec budget and side limit vary.
ImportLimits limits(std::uint64_t codec_budget, std::uint32_t max_dimension = 1000) {
  return {.decoded_budget = 1 << 20, .codec_budget = codec_budget, .max_dimension = max_dimension};
}

TEST(CheckDecodedBudget, RefusesEmptyAndOversizedSidesFirst) {
  DecodeBudgetTerms terms{.bpp = 4};
  // A zero side and a 1001 side with a 1000 limit give the same text, even with a codec budget of
  // 0, so the side checks run before the budget.
  for (auto [width, height] : {std::pair{0u, 5u}, {5u, 0u}, {1001u, 5u}, {5u, 1001u}}) {
    SCOPED_TRACE(::testing::Message() << width << " x " << height);
    EXPECT_EQ(check_decoded_budget(width, height, terms, limits(0)).error(), "This image exceeds the dimension limit");
  }
  // 131073 is refused even with a side limit of 0xFFFFFFFF, while 131072 passes the side check in
  // the next test, so a 131072 cap holds whatever the limits say.
  EXPECT_EQ(check_decoded_budget(131073, 1, terms, limits(1ull << 40, 0xFFFFFFFF)).error(),
            "This image exceeds the dimension limit");
}

TEST(CheckDecodedBudget, AcceptsATotalOfExactlyTheCodecBudget) {
  // 10 x 20 pixels: 200 x (3 + 4) + 256 x 10 x 3 + 65536 + 77 = 74693 bytes.
  DecodeBudgetTerms terms{.bpp = 3, .extra = 4, .variable = 77, .fixed = 65536};
  auto length = check_decoded_budget(10, 20, terms, limits(74693));
  ASSERT_TRUE(length.has_value());
  // The returned length is the buffer alone, 10 * 20 * 3 = 600, not the budget total.
  EXPECT_EQ(*length, 600u);
  EXPECT_EQ(check_decoded_budget(10, 20, terms, limits(74692)).error(), "The decoded image exceeds the codec budget");
}

TEST(CheckDecodedBudget, TellsBufferOverflowFromWorkingMemoryOverflow) {
  auto wide = limits(~0ull, 0xFFFFFFFF);
  // bpp 2^30 times 131072 * 131072 = 2^34 pixels is 2^64, past 64 bits, so the buffer length
  // overflows. With bpp 4 the buffer fits, but extra 2^30 per pixel overflows the working memory,
  // which is reported as over the budget.
  EXPECT_EQ(check_decoded_budget(131072, 131072, {.bpp = 1ull << 30}, wide).error(), "Image size overflow");
  EXPECT_EQ(check_decoded_budget(131072, 131072, {.bpp = 4, .extra = 1ull << 30}, wide).error(),
            "The decoded image exceeds the codec budget");
  EXPECT_EQ(check_decoded_budget(1, 1, {.bpp = 4, .fixed = ~0ull}, wide).error(),
            "The decoded image exceeds the codec budget");
}

TEST(ZeroedBuffer, GivesZeroBytesAndNothingForLengthZero) {
  // Length 0 still succeeds, with an empty buffer.
  EXPECT_TRUE(zeroed_buffer(0).value().empty());
  auto buffer = zeroed_buffer(4096).value();
  EXPECT_EQ(buffer.size(), 4096u);
  EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quib::raster_finishing_test

namespace quib::raster_finishing_test {
namespace {

const ImportLimits kAmpleLimits{.decoded_budget = 1 << 24, .codec_budget = 1 << 24, .max_dimension = 1000};
// Different values on the two axes, so a swap is visible.
const ImageResolution kResolution{300, 1, 72, 1, ResolutionUnit::PerInch};

ColorDescription gray_u8() {
  ColorDescription description;
  description.layout = ChannelLayout::Gray;
  description.sample_format = SampleFormat::U8;
  return description;
}

// The 3 x 2 gray picture 1 2 3 / 4 5 6.
const std::vector<std::uint8_t> kPicture = {1, 2, 3, 4, 5, 6};

// The top-left pixels of the single tile, `columns` across and `rows` down.
std::vector<std::uint8_t> tile_pixels(const DecodedSource& source, std::uint32_t columns, std::uint32_t rows) {
  // Reads the tile's samples with a row stride of 256, one byte per gray pixel.
  std::vector<std::uint8_t> samples = read_stored_tile(*source.tiles.at(TilePosition{0, 0})).value();
  std::vector<std::uint8_t> pixels;
  for (std::uint32_t y = 0; y < rows; ++y)
    for (std::uint32_t x = 0; x < columns; ++x) pixels.push_back(samples[y * 256 + x]);
  return pixels;
}

TEST(FinishDecodedRaster, RefusesABufferOneByteShort) {
  // Five bytes where 3 x 2 gray pixels need six.
  std::vector<std::uint8_t> short_buffer(kPicture.begin(), kPicture.end() - 1);
  EXPECT_EQ(finish_decoded_raster(short_buffer, 3, 2, gray_u8(), {}, kAmpleLimits).error(), "Incomplete decoded image");
}

TEST(FinishDecodedRaster, ChargesTheTilesAgainstTheDecodedBudget) {
  ImportLimits limits = kAmpleLimits;
  // A budget of 0 refuses even the single tile.
  limits.decoded_budget = 0;
  EXPECT_EQ(finish_decoded_raster(kPicture, 3, 2, gray_u8(), {}, limits).error(),
            "Decoded source exceeds the memory budget");
}

TEST(FinishDecodedRaster, TurnsThePictureUpright) {
  auto source = finish_decoded_raster(kPicture, 3, 2, gray_u8(), {.resolution = kResolution, .orientation = 6},
                                      kAmpleLimits);
  ASSERT_TRUE(source.has_value()) << source.error();
  EXPECT_EQ(source->width, 2u);
  EXPECT_EQ(source->height, 3u);
  // Turned 90 degrees clockwise: the bottom-left pixel comes first; the axes' resolutions swap.
  EXPECT_EQ(tile_pixels(*source, 2, 3), (std::vector<std::uint8_t>{4, 1, 5, 2, 6, 3}));
  EXPECT_EQ(source->resolution, (ImageResolution{72, 1, 300, 1, ResolutionUnit::PerInch}));
}

TEST(ApplyOrientation, StoresTheResolutionAndKeepsTheTilesWhenUpright) {
  DecodedSource source = finish_decoded_raster(kPicture, 3, 2, gray_u8(), {}, kAmpleLimits).value();
  auto tile = source.tiles.at(TilePosition{0, 0});
  // Orientation 1 keeps the same tile handle, so nothing is copied or turned.
  auto upright = apply_orientation(std::move(source), kResolution, 1, 0);
  ASSERT_TRUE(upright.has_value());
  EXPECT_EQ(upright->resolution, kResolution);
  EXPECT_EQ(upright->tiles.at(TilePosition{0, 0}), tile);
  // With unit None the stored resolution goes back to the default, whatever numbers were given.
  auto without = apply_orientation(std::move(*upright), ImageResolution{7, 7, 7, 7, ResolutionUnit::None}, 1, 0);
  EXPECT_EQ(without->resolution, ImageResolution{});
}

TEST(ApplyOrientation, RefusesOrientationsOutsideOneToEight) {
  // 0 and 9 both fall outside orientations 1 to 8.
  for (std::uint16_t orientation : {0, 9}) {
    DecodedSource source = finish_decoded_raster(kPicture, 3, 2, gray_u8(), {}, kAmpleLimits).value();
    EXPECT_EQ(apply_orientation(std::move(source), {}, orientation, 1 << 20).error(), "Invalid source orientation");
  }
}

}  // namespace
}  // namespace quib::raster_finishing_test
