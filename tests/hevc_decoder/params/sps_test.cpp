/*
 * Parses sequence parameter sets built from edited fields and checks the values the parser derives
 * from them. Each test edits an SpsFields through sps_with and turns it into an Sps with
 * parsed_sps. It then compares raw syntax elements, derived block sizes and bit depths, reference
 * picture sets and VUI colour information. It also checks pic_width_in_ctbs, pic_height_in_ctbs
 * and cropped_size on the result. The last test rebuilds the stream itself with build_sps and
 * parse_sps so it can read the failure text.
 */
#include "hevc_decoder/params/sps.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::sps_test {
namespace {

using namespace test;

TEST(Sps, DerivesSizesAndDefaults) {
  Sps sps = parsed_sps(sps_with([](SpsFields& f) {
    f.pic_width = 1920;
    f.pic_height = 1080;
    f.log2_diff_max_min_luma_coding_block_size = 3;
    f.log2_diff_max_min_luma_transform_block_size = 3;
    f.max_transform_hierarchy_depth_intra = 4;
  }));
  EXPECT_EQ(sps.pic_width_in_luma_samples, 1920u);
  EXPECT_EQ(sps.pic_height_in_luma_samples, 1080u);
  // MinCbLog2SizeY 3 plus the coding-block difference 3 gives CtbLog2SizeY 6, a 64-sample CTB.
  // MinTbLog2SizeY 2 plus the transform difference 3 gives MaxTbLog2SizeY 5.
  EXPECT_EQ(sps.CtbLog2SizeY, 6);
  EXPECT_EQ(sps.CtbSizeY, 64u);
  EXPECT_EQ(sps.MinCbLog2SizeY, 3);
  EXPECT_EQ(sps.MinTbLog2SizeY, 2);
  EXPECT_EQ(sps.MaxTbLog2SizeY, 5);
  EXPECT_EQ(sps.max_transform_hierarchy_depth_intra, 4u);
  EXPECT_EQ(sps.log2_max_pic_order_cnt_lsb, 8);
  EXPECT_EQ(sps.BitDepthY, 8);
  EXPECT_EQ(sps.PcmBitDepthY, 8);
  EXPECT_EQ(sps.Log2MinIpcmCbSizeY, 8) << "no CB size lies in the PCM range without PCM";
  EXPECT_EQ(sps.Log2MaxIpcmCbSizeY, 0);
  EXPECT_FALSE(sps.scaling_lists.has_value());
  // With no VUI coded, the range flag holds the not-signalled marker rather than 0 or 1.
  EXPECT_EQ(sps.colour.video_full_range_flag, kVideoRangeNotSignalled);
  EXPECT_EQ(sps.chroma_sample_loc_type_top_field, 0u);
  // CTB counts round up: 1920 / 64 is exactly 30, while 1080 / 64 is 16.875, so the last CTB row
  // is partial and the count is 17.
  EXPECT_EQ(pic_width_in_ctbs(sps), 30u);
  EXPECT_EQ(pic_height_in_ctbs(sps), 17u);
  EXPECT_EQ(cropped_size(sps), (CroppedSize{1920, 1080}));
}

TEST(Sps, ConformanceWindowCropsInChromaUnits) {
  Sps full_hd = parsed_sps(sps_with([](SpsFields& f) {
    f.pic_width = 1920;
    f.pic_height = 1080;
    f.conformance_window = {{0, 0, 0, 4}};
  }));
  // The offsets are left, right, top and bottom in chroma units, two luma rows per chroma row
  // here, so the bottom offset 4 removes 8 rows: 1080 − 8 = 1072.
  EXPECT_EQ(cropped_size(full_hd), (CroppedSize{1920, 1072}));
  Sps narrow = parsed_sps(sps_with([](SpsFields& f) { f.conformance_window = {{15, 16, 1, 2}}; }));
  // By these numbers the unedited picture is 64 × 64: width 64 − 2·(15 + 16) = 2 and height 64 −
  // 2·(1 + 2) = 58, while the stored offsets stay in chroma units.
  EXPECT_EQ(cropped_size(narrow), (CroppedSize{2, 58}));
  EXPECT_EQ(narrow.conf_win_left_offset, 15u);
  EXPECT_EQ(narrow.conf_win_bottom_offset, 2u);
}

TEST(Sps, KeepsTheHighestSubLayerOrdering) {
  Sps sps = parsed_sps(sps_with([](SpsFields& f) {
    f.sps_max_sub_layers_minus1 = 2;
    // Each triple holds max_dec_pic_buffering_minus1, max_num_reorder_pics and
    // max_latency_increase_plus1 for one sub-layer. Only the highest sub-layer's triple, {5, 4,
    // 7}, ends up in the Sps.
    f.sub_layer_ordering = {{1, 0, 0}, {3, 1, 2}, {5, 4, 7}};
  }));
  EXPECT_EQ(sps.sps_max_sub_layers_minus1, 2);
  EXPECT_EQ(sps.sps_max_dec_pic_buffering_minus1, 5u);
  EXPECT_EQ(sps.sps_max_num_reorder_pics, 4u);
  EXPECT_EQ(sps.sps_max_latency_increase_plus1, 7u);
}

TEST(Sps, PcmScalingListsAndReferenceSets) {
  Sps sps = parsed_sps(sps_with([](SpsFields& f) {
    f.bit_depth_luma_minus8 = f.bit_depth_chroma_minus8 = 2;
    f.pcm = PcmFields{6, 4, 1, 1, true};
    f.scaling_list_enabled = true;
    f.st_ref_pic_sets.resize(2);
    f.st_ref_pic_sets[0].delta_poc_s0_minus1 = {0, 1};
    f.st_ref_pic_sets[0].used_by_curr_pic_s0_flag = {true, true};
    f.st_ref_pic_sets[1].inter_ref_pic_set_prediction_flag = true;
    f.st_ref_pic_sets[1].delta_rps_sign = true;
    f.st_ref_pic_sets[1].used_by_curr_pic_flag = {true, true, true};
    f.long_term_ref_pics = {{{5, true}, {200, false}}};
  }));
  EXPECT_EQ(sps.BitDepthY, 10);
  EXPECT_EQ(sps.BitDepthC, 10);
  EXPECT_TRUE(sps.pcm_enabled_flag);
  // PcmFields gives bit depths minus 1 of 6 and 4, a log2 minimum size minus 3 of 1 and a size
  // difference of 1. That yields 7, 5, Log2MinIpcmCbSizeY 1 + 3 = 4 and Log2MaxIpcmCbSizeY 4 + 1 =
  // 5.
  EXPECT_EQ(sps.PcmBitDepthY, 7);
  EXPECT_EQ(sps.PcmBitDepthC, 5);
  EXPECT_EQ(sps.Log2MinIpcmCbSizeY, 4);
  EXPECT_EQ(sps.Log2MaxIpcmCbSizeY, 5);
  EXPECT_TRUE(sps.pcm_loop_filter_disabled_flag);
  ASSERT_TRUE(sps.scaling_lists.has_value());
  // Scaling lists are enabled with no lists of their own set here, so the parsed lists equal the
  // defaults.
  EXPECT_EQ(*sps.scaling_lists, default_scaling_lists());
  ASSERT_EQ(sps.st_ref_pic_sets.size(), 2u);
  // Set 0 accumulates −(0 + 1) = −1, then −1 − (1 + 1) = −3. Set 1 predicts from set 0 with
  // deltaRps −1: deltaRps itself comes first, then −1 − 1 = −2 and −3 − 1 = −4.
  EXPECT_EQ(sps.st_ref_pic_sets[0].DeltaPocS0, (std::vector<std::int32_t>{-1, -3}));
  EXPECT_EQ(sps.st_ref_pic_sets[1].DeltaPocS0, (std::vector<std::int32_t>{-1, -2, -4}));
  EXPECT_TRUE(sps.long_term_ref_pics_present_flag);
  EXPECT_EQ(sps.lt_ref_pic_poc_lsb_sps, (std::vector<std::uint32_t>{5, 200}));
  EXPECT_EQ(sps.used_by_curr_pic_lt_sps_flag, (std::vector<bool>{true, false}));
}

TEST(Sps, VuiVideoSignalType) {
  Sps full_range = parsed_sps(sps_with([](SpsFields& f) {
    f.vui.emplace();
    f.vui->video_format = 5;
    f.vui->video_full_range = true;
  }));
  // With no colour description, primaries, transfer and matrix stay 2. The fourth value is the
  // full-range flag and the last the top-field chroma sample location, which is 0 when no location
  // types are coded.
  EXPECT_EQ(full_range.colour, (VuiInfo{2, 2, 2, 1, 0}));

  Sps described = parsed_sps(sps_with([](SpsFields& f) {
    f.vui.emplace();
    f.vui->video_format = 5;
    f.vui->colour_description = {{9, 16, 9}};
    f.vui->chroma_sample_loc_types = {{2, 3}};
  }));
  EXPECT_EQ(described.colour, (VuiInfo{9, 16, 9, 0, 2}));
  EXPECT_EQ(described.chroma_sample_loc_type_top_field, 2u);
}

// Everything in the VUI, HRD included, is read exactly: the extension flags after it
// decide the result.
TEST(Sps, ReadsTheWholeVuiBeforeTheExtensionFlags) {
  // The two HRD flags change which HRD fields are coded for each of the two sub-layers. In every
  // combination a single misread bit would shift where the extension flags are read.
  for (bool low_delay : {false, true}) {
    for (bool fixed_rate : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "low_delay " << low_delay << " fixed_rate " << fixed_rate);
      auto fields = sps_with([&](SpsFields& f) {
        f.sps_max_sub_layers_minus1 = 1;
        f.sub_layer_ordering = {{1, 0, 0}, {2, 1, 0}};
        f.vui.emplace();
        f.vui->aspect_ratio_idc = 255;
        f.vui->overscan_appropriate = true;
        f.vui->video_format = 1;
        f.vui->colour_description = {{1, 1, 1}};
        f.vui->chroma_sample_loc_types = {{1, 1}};
        f.vui->default_display_window = {{1, 2, 3, 4}};
        f.vui->timing_info = true;
        f.vui->num_ticks_poc_diff_one_minus1 = 3;
        f.vui->hrd = HrdFields{};
        f.vui->hrd->low_delay_hrd = low_delay;
        f.vui->hrd->fixed_pic_rate_within_cvs = fixed_rate;
        f.vui->bitstream_restriction = true;
        f.extension.emplace();
        f.extension->range = true;
        f.extension->data_bits = 7;
      });
      Sps sps = parsed_sps(fields);
      EXPECT_EQ(sps.colour, (VuiInfo{1, 1, 1, 0, 1}));
      // Adding the screen content coding extension must turn the same stream into the unsupported
      // error, which happens only if the extension flags are read at the right position.
      fields.extension->scc = true;
      EXPECT_EQ(outcome(parse_sps(build_sps(fields))), "unsupported: HEVC screen content coding is not supported");
    }
  }
}

}  // namespace
}  // namespace quib::hevc::sps_test
