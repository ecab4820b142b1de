/*
 * Tests check_decoded_budget and zeroed_buffer. Refusals come in a fixed order: first the sides
 * against the dimension limit, then overflow of the pixel buffer length, then the total working
 * memory against the codec budget, where overflow also counts as exceeding the budget.
 */
#include "layer-color/photo/raster_finishing.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quib {
namespace {

// The decoded budget is fixed at 1 MiB; each test varies only the codec budget and the side limit.
ImportLimits limits(std::uint64_t codec_budget, std::uint32_t max_dimension = 1000) {
  return {.decoded_budget = 1 << 20, .codec_budget = codec_budget, .max_dimension = max_dimension};
}

TEST(CheckDecodedBudget, RefusesEmptyAndOversizedSidesFirst) {
  DecodeBudgetTerms terms{.bpp = 4};
  for (auto [width, height] : {std::pair{0u, 5u}, {5u, 0u}, {1001u, 5u}, {5u, 1001u}})
    EXPECT_EQ(check_decoded_budget(width, height, terms, limits(0)).error(), "This image exceeds the dimension limit");
  // Even with max_dimension at the uint32 maximum, a side of 131073 is refused, so a fixed side
  // limit applies as well.
  EXPECT_EQ(check_decoded_budget(131073, 1, terms, limits(1ull << 40, 0xFFFFFFFF)).error(),
            "This image exceeds the dimension limit");
}

TEST(CheckDecodedBudget, AcceptsATotalOfExactlyTheCodecBudget) {
  // 10 x 20 pixels: 200 x (3 + 4) + 256 x 10 x 3 + 65536 + 77 = 74693 bytes.
  DecodeBudgetTerms terms{.bpp = 3, .extra = 4, .variable = 77, .fixed = 65536};
  // The returned value is the buffer length, width × height × bpp: 10 × 20 × 3 = 600.
  auto length = check_decoded_budget(10, 20, terms, limits(74693));
  ASSERT_TRUE(length.has_value());
  EXPECT_EQ(*length, 600u);
  EXPECT_EQ(check_decoded_budget(10, 20, terms, limits(74692)).error(), "The decoded image exceeds the codec budget");
}

TEST(CheckDecodedBudget, TellsBufferOverflowFromWorkingMemoryOverflow) {
  auto wide = limits(~0ull, 0xFFFFFFFF);
  // 131072 × 131072 × 2^30 = 2^64 does not fit in 64 bits, so the buffer length itself overflows.
  EXPECT_EQ(check_decoded_budget(131072, 131072, {.bpp = 1ull << 30}, wide).error(), "Image size overflow");
  // Here the buffer is only 2^36 bytes, but the extra term 2^34 × 2^30 overflows; this is reported
  // as exceeding the budget, not as size overflow.
  EXPECT_EQ(check_decoded_budget(131072, 131072, {.bpp = 4, .extra = 1ull << 30}, wide).error(),
            "The decoded image exceeds the codec budget");
  EXPECT_EQ(check_decoded_budget(1, 1, {.bpp = 4, .fixed = ~0ull}, wide).error(),
            "The decoded image exceeds the codec budget");
}

TEST(ZeroedBuffer, GivesZeroBytesAndNothingForLengthZero) {
  // Length zero still succeeds and gives an empty buffer.
  EXPECT_TRUE(zeroed_buffer(0).value().empty());
  auto buffer = zeroed_buffer(4096).value();
  EXPECT_EQ(buffer.size(), 4096u);
  EXPECT_TRUE(std::ranges::all_of(buffer, [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace quib
