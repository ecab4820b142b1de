/*
 * Checks that parsing a picture parameter set gives the expected Pps members. Each test edits a
 * PpsFields through pps_with and reads the result back with parsed_pps. It then compares the
 * parsed members, covering the defaults without tiles or deblocking control, an explicit tile
 * grid, deblocking offsets, and scaling lists with slice-level controls.
 */
#include "hevc_decoder/params/pps.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::pps_test {
namespace {

using namespace test;

TEST(Pps, WithoutTilesOrDeblockingControl) {
  Pps pps = parsed_pps(pps_with([](PpsFields& f) {
    f.pps_pic_parameter_set_id = 7;
    f.pps_seq_parameter_set_id = 3;
    // init_qp is 26 plus this value, so -26 gives an init_qp of 0, the lowest value.
    f.init_qp_minus26 = -26;
    f.cb_qp_offset = -3;
    f.cr_qp_offset = 4;
  }));
  EXPECT_EQ(pps.pps_pic_parameter_set_id, 7u);
  EXPECT_EQ(pps.pps_seq_parameter_set_id, 3u);
  EXPECT_EQ(pps.init_qp, 0);
  EXPECT_EQ(pps.pps_cb_qp_offset, -3);
  EXPECT_EQ(pps.pps_cr_qp_offset, 4);
  // With no tile fields, the parser gives a single 1×1 tile with uniform spacing and loop
  // filtering across tiles switched on.
  EXPECT_EQ(pps.num_tile_columns, 1u);
  EXPECT_EQ(pps.num_tile_rows, 1u);
  EXPECT_TRUE(pps.uniform_spacing_flag);
  EXPECT_TRUE(pps.loop_filter_across_tiles_enabled_flag);
  EXPECT_TRUE(pps.colWidth.empty()) << "tile sizes wait for an SPS";
  EXPECT_FALSE(pps.deblocking_filter_override_enabled_flag);
  EXPECT_FALSE(pps.pps_deblocking_filter_disabled_flag);
  EXPECT_FALSE(pps.scaling_lists.has_value());
  // The flag is read off the type rather than the instance, so it is a static member here.
  EXPECT_FALSE(Pps::chroma_qp_offset_list_enabled_flag);
}

TEST(Pps, ExplicitTiles) {
  Pps pps = parsed_pps(pps_with([](PpsFields& f) {
    // The fields are columns minus one, rows minus one, uniform spacing, column widths minus one,
    // row heights minus one and the across-tiles loop filter flag; 2 and 1 give 3 columns and 2
    // rows, so two widths and one height are listed.
    f.tiles = TileFields{2, 1, false, {3, 0}, {5}, false};
    f.entropy_coding_sync_enabled = true;
  }));
  EXPECT_TRUE(pps.tiles_enabled_flag);
  EXPECT_TRUE(pps.entropy_coding_sync_enabled_flag);
  EXPECT_EQ(pps.num_tile_columns, 3u);
  EXPECT_EQ(pps.num_tile_rows, 2u);
  EXPECT_FALSE(pps.uniform_spacing_flag);
  EXPECT_EQ(pps.column_width_minus1, (std::vector<std::uint32_t>{3, 0}));
  EXPECT_EQ(pps.row_height_minus1, (std::vector<std::uint32_t>{5}));
  EXPECT_FALSE(pps.loop_filter_across_tiles_enabled_flag);
}

TEST(Pps, DeblockingOffsetsOnlyWhenNotDisabled) {
  // The fields are override enabled, filter disabled, beta offset divided by 2 and tc offset
  // divided by 2.
  Pps enabled = parsed_pps(pps_with([](PpsFields& f) { f.deblocking_control = DeblockingControlFields{true, false, -3, 2}; }));
  EXPECT_TRUE(enabled.deblocking_filter_control_present_flag);
  EXPECT_TRUE(enabled.deblocking_filter_override_enabled_flag);
  EXPECT_EQ(enabled.pps_beta_offset_div2, -3);
  EXPECT_EQ(enabled.pps_tc_offset_div2, 2);

  // With the filter disabled, the -3 and 2 given here must not appear; both offsets read back as
  // 0.
  Pps disabled = parsed_pps(pps_with([](PpsFields& f) { f.deblocking_control = DeblockingControlFields{false, true, -3, 2}; }));
  EXPECT_TRUE(disabled.pps_deblocking_filter_disabled_flag);
  EXPECT_EQ(disabled.pps_beta_offset_div2, 0);
  EXPECT_EQ(disabled.pps_tc_offset_div2, 0);
}

TEST(Pps, ScalingListsAndSliceControls) {
  Pps pps = parsed_pps(pps_with([](PpsFields& f) {
    f.scaling_list_data = write_default_scaling_list_data;
    f.num_extra_slice_header_bits = 5;
    f.lists_modification_present = true;
    f.log2_parallel_merge_level_minus2 = 2;
    // A nonzero depth also expects cu_qp_delta_enabled_flag to be set.
    f.diff_cu_qp_delta_depth = 2;
    // The extension carries 20 data bits, and the fields checked below must still come out as
    // written.
    f.extension.emplace();
    f.extension->data_bits = 20;
  }));
  ASSERT_TRUE(pps.scaling_lists.has_value());
  EXPECT_EQ(*pps.scaling_lists, default_scaling_lists());
  EXPECT_EQ(pps.num_extra_slice_header_bits, 5);
  EXPECT_TRUE(pps.lists_modification_present_flag);
  EXPECT_EQ(pps.log2_parallel_merge_level_minus2, 2u);
  EXPECT_TRUE(pps.cu_qp_delta_enabled_flag);
  EXPECT_EQ(pps.diff_cu_qp_delta_depth, 2u);
}

}  // namespace
}  // namespace quib::hevc::pps_test
