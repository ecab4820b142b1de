/*
 * Checks allocate_coding_maps against a parsed SPS for 8-bit and 16-bit samples. Planes are sized
 * to the picture padded up to whole CTBs. Side maps are kept per minimum coding block, per 4 × 4
 * or minimum transform block, or per CTB. Several maps are checked for their starting fill values.
 */
#include "hevc_decoder/state/coding_maps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::coding_maps_test {
namespace {

using namespace test;

template <typename T, typename Value>
bool all_equal(const std::vector<T>& values, Value expected) {
  return std::all_of(values.begin(), values.end(), [&](const T& v) { return v == expected; });
}

TEST(CodingMaps, EightBitMapsCoverTheCtbPaddedPicture) {
  // 136 × 72 coded samples in 16 × 16 CTBs: padded to 144 × 80, 9 × 5 CTBs.
  Sps sps = parsed_sps(sps_with([](SpsFields& f) {
    f.pic_width = 136;
    f.pic_height = 72;
    f.conformance_window = {{0, 3, 0, 3}};
  }));
  // Luma is 144 × 80 and chroma is half that in each direction. The per-8 × 8 maps are 18 × 10,
  // the per-4 × 4 maps 36 × 20, and the per-CTB maps 9 × 5 = 45.
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(sps);
  EXPECT_EQ(maps.y_plane.size(), 144u * 80);
  EXPECT_EQ(maps.cb_plane.size(), 72u * 40);
  EXPECT_EQ(maps.cr_plane.size(), 72u * 40);
  EXPECT_EQ(maps.ct_depth.size(), 18u * 10);
  EXPECT_EQ(maps.qp_y.size(), 18u * 10);
  EXPECT_EQ(maps.loop_filter_bypass.size(), 18u * 10);
  EXPECT_EQ(maps.cu_skip.size(), 18u * 10);
  EXPECT_EQ(maps.intra_pred_mode.size(), 36u * 20);
  EXPECT_EQ(maps.vertical_edges.size(), 36u * 20);
  EXPECT_EQ(maps.horizontal_edges.size(), 36u * 20);
  EXPECT_EQ(maps.motion.size(), 36u * 20);
  EXPECT_EQ(maps.tb_flags.size(), 36u * 20);
  for (std::size_t size : {maps.sao_params.size(), maps.slice_addr.size(), maps.loop_filter_across_slices.size(),
                           maps.deblocking.size(), maps.tile_id.size()}) {
    EXPECT_EQ(size, 45u);
  }
  EXPECT_TRUE(all_equal(maps.intra_pred_mode, kIntraDc));
  EXPECT_TRUE(all_equal(maps.slice_addr, kNoSlice));
  EXPECT_TRUE(all_equal(maps.loop_filter_across_slices, 1));
  EXPECT_TRUE(all_equal(maps.y_plane, 0));
  EXPECT_TRUE(all_equal(maps.qp_y, 0));
  EXPECT_TRUE(all_equal(maps.sao_params, SaoParams{}));
  EXPECT_TRUE(all_equal(maps.motion, BlockMotion{}));
  EXPECT_EQ(maps.luma_stride, 144u);
  EXPECT_EQ(maps.chroma_stride, 72u);
  EXPECT_EQ(maps.block_stride, 36u);
  EXPECT_EQ(maps.min_cb_stride, 18u);
  EXPECT_EQ(maps.width_in_min_tbs, 36u);
  EXPECT_EQ(maps.width_in_ctbs, 9u);
  EXPECT_EQ(maps.width, 136u) << "the coded size, not the cropped one";
  EXPECT_EQ(maps.height, 72u);
  EXPECT_EQ(maps.ctb_log2_size, 4);
  EXPECT_EQ(maps.block_log2, 2);
}

TEST(CodingMaps, SixteenBitMapsForTenBitPictures) {
  // 144 × 80 with 64 × 64 CTBs pads to 3 × 2 CTBs, or 192 × 128 samples. The 16 × 16 minimum
  // coding blocks give 12 × 8 entries, and the 8 × 8 minimum transform blocks give 24 × 16.
  Sps sps = parsed_sps(sps_with([](SpsFields& f) {
    f.pic_width = 144;
    f.pic_height = 80;
    f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 2;
    f.log2_min_luma_coding_block_size_minus3 = 1;  // 16 × 16 minimum coding blocks
    f.log2_diff_max_min_luma_coding_block_size = 2;  // 64 × 64 CTBs
    // log2 of the minimum transform block is 1 + 2 = 3.
    f.log2_min_luma_transform_block_size_minus2 = 1;
    f.log2_diff_max_min_luma_transform_block_size = 1;
  }));
  CodingMaps<std::uint16_t> maps = allocate_coding_maps<std::uint16_t>(sps);
  EXPECT_EQ(maps.y_plane.size(), 192u * 128);
  EXPECT_EQ(maps.cb_plane.size(), 96u * 64);
  EXPECT_EQ(maps.ct_depth.size(), 12u * 8);
  EXPECT_EQ(maps.tb_flags.size(), 24u * 16);
  EXPECT_EQ(maps.slice_addr.size(), 3u * 2);
  EXPECT_EQ(maps.bit_depth, 10);
  EXPECT_EQ(maps.min_cb_log2, 4);
  EXPECT_EQ(maps.min_tb_log2, 3);
  EXPECT_EQ(maps.ctb_log2_size, 6);
}

}  // namespace
}  // namespace quib::hevc::coding_maps_test
