// Which neighbours a block may use: the picture, slice and tile of their CTB and the
// z-scan order inside it, for intra reference samples and most probable modes.

#include <gtest/gtest.h>

#include "hevc_decoder/coding_tree/intra_mode.h"
#include "hevc_decoder/intra/intra_block.h"
#include "hevc_decoder/state/neighbour_availability.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::intra_availability_test {
namespace {

// A 64 × 64 picture of 16 × 16 CTBs (4 × 4) whose CTBs 0 to 5 are decoded: CTB 5 (column
// 1, row 1) in slice `slice_of_5` and tile `tile_of_5`, the others in slice 0, tile 0.
CodingMaps<std::uint8_t> picture_at_ctb_5(std::uint32_t slice_of_5 = 0, std::uint32_t tile_of_5 = 0) {
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(test::parsed_sps({}));
  for (std::uint32_t ctb = 0; ctb < 5; ++ctb) maps.slice_addr[ctb] = 0;
  maps.slice_addr[5] = slice_of_5;
  maps.tile_id[5] = tile_of_5;
  return maps;
}

std::string flags(const IntraAvailability& a) {
  std::string text;
  for (bool flag : {a.top_left, a.top, a.top_right, a.left, a.bottom_left}) text += flag ? '1' : '0';
  return text;
}

TEST(IntraAvailability, SlicesTilesAndDecodingOrder) {
  struct Case {
    const char* what;
    std::uint32_t slice_of_5, tile_of_5;
    std::uint32_t x, y, size;
    const char* expected;  // top-left, top, top-right, left, bottom-left
  };
  const Case cases[] = {
      {"top-left of a CTB: neighbouring CTBs; bottom-left in the left CTB's row", 0, 0, 16, 16, 8, "11111"},
      {"top-right quadrant: its bottom-left quadrant comes later", 0, 0, 24, 16, 8, "11110"},
      {"bottom-right quadrant: the CTB to the right and the row below are not decoded", 0, 0, 24, 24, 8, "11010"},
      {"second 4 × 4 of the first 8 × 8", 0, 0, 20, 16, 4, "11110"},
      {"fourth 4 × 4 of the first 8 × 8", 0, 0, 20, 20, 4, "11010"},
      {"a whole CTB: bottom-left lies in the next CTB row", 0, 0, 16, 16, 16, "11110"},
      {"a new slice: nothing from the CTBs before", 5, 0, 16, 16, 8, "00000"},
      {"a new slice, inside the CTB", 5, 0, 24, 24, 8, "11010"},
      {"a new tile in the same slice", 0, 1, 16, 16, 8, "00000"},
      {"the picture's top-left block", 0, 0, 0, 0, 8, "00000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto maps = c.y == 0 ? allocate_coding_maps<std::uint8_t>(test::parsed_sps({})) : picture_at_ctb_5(c.slice_of_5, c.tile_of_5);
    if (c.y == 0) maps.slice_addr[0] = 0;
    EXPECT_EQ(flags(intra_neighbour_availability(maps, c.x, c.y, c.size, false)), c.expected);
  }
}

TEST(IntraAvailability, ConstrainedIntraWithdrawsSegmentsWithInterMotion) {
  auto maps = picture_at_ctb_5();
  // An inter-coded 4 × 4 block left of (16, 20) and one above-right of (16, 16).
  maps.motion[(20 >> 2) * maps.block_stride + (12 >> 2)].pred_flags = 1;
  maps.motion[(12 >> 2) * maps.block_stride + (28 >> 2)].pred_flags = 3;
  EXPECT_EQ(flags(intra_neighbour_availability(maps, 16, 16, 8, false)), "11111");
  EXPECT_EQ(flags(intra_neighbour_availability(maps, 16, 16, 8, true)), "11001");
}

TEST(IntraAvailability, MostProbableModesCountOnlyUsableNeighbours) {
  struct Case {
    const char* what;
    std::uint32_t slice_of_5, tile_of_5;
    std::uint32_t x, y;
    std::array<unsigned, 3> expected;
  };
  // Mode 10 is stored left of CTB 5, mode 18 inside it above (16, 24).
  const Case cases[] = {
      {"left neighbour in the same slice and tile", 0, 0, 16, 16, {10, 1, 0}},
      {"left neighbour in another slice", 5, 0, 16, 16, {0, 1, 26}},
      {"left neighbour in another tile", 0, 1, 16, 16, {0, 1, 26}},
      {"above inside the CTB", 5, 0, 16, 24, {1, 18, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto maps = picture_at_ctb_5(c.slice_of_5, c.tile_of_5);
    for (std::uint32_t y = 16; y < 32; y += 4) maps.intra_pred_mode[(y >> 2) * maps.block_stride + (12 >> 2)] = 10;
    maps.intra_pred_mode[(20 >> 2) * maps.block_stride + (16 >> 2)] = 18;
    // Above (16, 16) lies mode 22 in the CTB row above: never a candidate.
    maps.intra_pred_mode[(12 >> 2) * maps.block_stride + (16 >> 2)] = 22;
    EXPECT_EQ(luma_mode_candidates(maps, c.x, c.y), c.expected);
  }
}

TEST(IntraAvailability, LeftAndAboveNeighboursOfCodingUnits) {
  auto maps = picture_at_ctb_5(0, 0);
  EXPECT_TRUE(preceding_neighbour_available(maps, 16, 16, 15, 16));
  EXPECT_TRUE(preceding_neighbour_available(maps, 16, 16, 16, 15));
  EXPECT_TRUE(preceding_neighbour_available(maps, 20, 16, 19, 16)) << "inside the CTB";
  EXPECT_FALSE(preceding_neighbour_available(maps, 0, 16, -1, 16)) << "outside the picture";
  EXPECT_FALSE(preceding_neighbour_available(maps, 16, 0, 16, -1));
  auto other_slice = picture_at_ctb_5(5, 0);
  EXPECT_FALSE(preceding_neighbour_available(other_slice, 16, 16, 15, 16));
  auto other_tile = picture_at_ctb_5(0, 1);
  EXPECT_FALSE(preceding_neighbour_available(other_tile, 16, 16, 16, 15));
}

}  // namespace
}  // namespace quib::hevc::intra_availability_test
