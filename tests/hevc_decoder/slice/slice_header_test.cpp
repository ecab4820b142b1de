/*
 * Checks slice-segment header parsing end to end. Each test fills SliceFields along with SPS and
 * PPS fields, a helper writes them as a header bitstream for a given NAL unit type, and the parsed
 * SliceHeader is compared with both the coded values and the values derived from them. Failure
 * cases compare the exact error text that outcome renders. Coverage includes IDR and CRA reference
 * syntax, short-term set selection, dependent segments, inherited loop-filter and deblocking
 * settings, entry point sums and limits, QP offsets, weighted prediction and list modification.
 */
#include "hevc_decoder/slice/slice_header.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::slice_header_test {
namespace {

using namespace test;

// Reports a parse failure with its error text but lets the test continue. The default SliceHeader
// returned in that case makes later checks fail rather than crash.
SliceHeader parsed_header(const SliceFields& slice, const SpsFields& sps = {}, const PpsFields& pps = {},
                          std::uint8_t nal_unit_type = kIdrWRadl) {
  auto header = parse_built_slice_header(slice, sps, pps, nal_unit_type);
  EXPECT_TRUE(header.has_value()) << outcome(header);
  return header.value_or(SliceHeader{});
}

// Builds an explicit short-term set with S0 entries only. The S1 fields stay empty unless set
// afterwards, as BSliceListOneSyntax does.
StRpsSyntax explicit_set(std::vector<std::uint32_t> s0_minus1, std::vector<bool> used) {
  StRpsSyntax rps;
  rps.delta_poc_s0_minus1 = std::move(s0_minus1);
  rps.used_by_curr_pic_s0_flag = std::move(used);
  return rps;
}

TEST(SliceHeader, IdrIntraSlice) {
  SliceFields slice;
  slice.slice_qp_delta = -4;
  PpsFields pps = pps_with([](PpsFields& f) {
    f.init_qp_minus26 = 3;
    f.num_ref_idx_l0_default_active_minus1 = 2;
    f.num_ref_idx_l1_default_active_minus1 = 1;
  });
  SpsFields sps = sps_with([](SpsFields& f) { f.temporal_mvp_enabled = true; });
  // Built separately only to measure its length for header_size_bits; parsed_header builds the
  // same bytes again.
  auto payload = build_slice_header(slice, sps, pps, kIdrNLp);
  SliceHeader header = parsed_header(slice, sps, pps, kIdrNLp);
  EXPECT_TRUE(header.first_slice_segment_in_pic_flag);
  EXPECT_EQ(header.slice_type, kSliceI);
  EXPECT_EQ(header.slice_pic_order_cnt_lsb, 0u);
  EXPECT_FALSE(header.st_ref_pic_set.has_value());
  EXPECT_TRUE(header.PocLsbLt.empty());
  EXPECT_FALSE(header.slice_temporal_mvp_enabled_flag) << "IDR slices code no reference syntax";
  // SliceQpY is 26 + init_qp_minus26 + slice_qp_delta = 26 + 3 − 4 = 25.
  EXPECT_EQ(header.SliceQpY, 25);
  EXPECT_EQ(header.num_ref_idx_l0_active_minus1, 2u) << "the PPS defaults, I slices included";
  EXPECT_EQ(header.num_ref_idx_l1_active_minus1, 1u);
  EXPECT_EQ(header.MaxNumMergeCand, 5u);
  EXPECT_TRUE(header.collocated_from_l0_flag);
  EXPECT_TRUE(header.pic_output_flag);
  EXPECT_EQ(header.unit_type, NalUnitType::IdrNLp);
  EXPECT_EQ(header.nal_unit_type, kIdrNLp);
  // The payload holds only the header, so the bits the parser consumed equal its whole size.
  EXPECT_EQ(header.header_size_bits, payload.size() * 8);
  EXPECT_EQ(header.PicOrderCntVal, 0);
  EXPECT_EQ(header.temporal_id, 0);
}

TEST(SliceHeader, CraSliceCodesItsReferences) {
  SpsFields sps = sps_with([](SpsFields& f) {
    f.temporal_mvp_enabled = true;
    f.sample_adaptive_offset_enabled = true;
    // Three SPS long-term candidates, each a pair of LSB and used flag.
    f.long_term_ref_pics = {{{17, true}, {33, false}, {60, true}}};
  });
  SliceFields slice;
  slice.no_output_of_prior_pics = true;
  slice.slice_pic_order_cnt_lsb = 200;
  slice.st_ref_pic_set = explicit_set({0, 0}, {false, false});
  slice.num_long_term_sps = 1;
  // The first entry selects SPS candidate 1, so its LSB 33 and used flag false come from the SPS.
  // The second entry is coded in the slice with LSB 99. Only the first carries an MSB cycle, 2.
  slice.long_term = {LongTermSliceEntry{true, 1, 0, true, true, 2}, LongTermSliceEntry{false, 0, 99, false, false, 0}};
  slice.slice_temporal_mvp_enabled = true;
  slice.sao_luma = true;
  SliceHeader header = parsed_header(slice, sps, {}, kCraNut);
  EXPECT_TRUE(header.no_output_of_prior_pics_flag);
  EXPECT_EQ(header.slice_pic_order_cnt_lsb, 200u);
  ASSERT_TRUE(header.st_ref_pic_set.has_value());
  // Each DeltaPocS0 is the previous one minus (delta_poc_s0_minus1 + 1): 0 − 1 = −1, then −1 − 1 =
  // −2.
  EXPECT_EQ(header.st_ref_pic_set->DeltaPocS0, (std::vector<std::int32_t>{-1, -2}));
  EXPECT_EQ(header.num_long_term_sps, 1u);
  EXPECT_EQ(header.PocLsbLt, (std::vector<std::uint32_t>{33, 99}));
  EXPECT_EQ(header.UsedByCurrPicLt, (std::vector<bool>{false, false}));
  EXPECT_EQ(header.delta_poc_msb_present_flag, (std::vector<bool>{true, false}));
  EXPECT_EQ(header.delta_poc_msb_cycle_lt, (std::vector<std::uint32_t>{2, 0}));
  EXPECT_TRUE(header.slice_temporal_mvp_enabled_flag);
  EXPECT_TRUE(header.slice_sao_luma_flag);
  // Only the luma SAO flag was set.
  EXPECT_FALSE(header.slice_sao_chroma_flag);
}

TEST(SliceHeader, SpsSetChosenByIndex) {
  SpsFields sps = sps_with([](SpsFields& f) {
    // With three SPS sets the index is coded in Ceil(Log2(3)) = 2 bits.
    f.st_ref_pic_sets = {explicit_set({0}, {true}), explicit_set({1}, {true}), explicit_set({2}, {true})};
  });
  SliceFields slice;
  slice.short_term_ref_pic_set_sps_flag = true;
  slice.short_term_ref_pic_set_idx = 2;
  SliceHeader header = parsed_header(slice, sps, {}, kCraNut);
  EXPECT_TRUE(header.short_term_ref_pic_set_sps_flag);
  EXPECT_EQ(header.short_term_ref_pic_set_idx, 2u);
  // No explicit set is parsed when an SPS set is chosen.
  EXPECT_FALSE(header.st_ref_pic_set.has_value());

  SpsFields one_set = sps_with([](SpsFields& f) { f.st_ref_pic_sets = {explicit_set({0}, {true})}; });
  SliceFields no_index;
  no_index.short_term_ref_pic_set_sps_flag = true;
  EXPECT_EQ(parsed_header(no_index, one_set, {}, kCraNut).short_term_ref_pic_set_idx, 0u) << "one set: no index bits";
}

TEST(SliceHeader, DependentSegmentReadsOnlyItsAddressAndEntryPoints) {
  PpsFields pps = pps_with([](PpsFields& f) {
    f.dependent_slice_segments_enabled = true;
    f.entropy_coding_sync_enabled = true;
    f.loop_filter_across_slices_enabled = true;
    f.deblocking_control = DeblockingControlFields{false, true, 0, 0};
  });
  SliceFields slice;
  slice.first_slice_segment_in_pic = false;
  slice.dependent_slice_segment = true;
  slice.slice_segment_address = 9;
  slice.slice_qp_delta = 7;  // not coded in a dependent segment
  slice.entry_points.offset_len_minus1 = 3;
  slice.entry_points.entry_point_offset_minus1 = {4};
  // The default picture has 16 CTBs, so the address takes Ceil(Log2(16)) = 4 bits.
  SliceHeader header = parsed_header(slice, {}, pps);
  EXPECT_TRUE(header.dependent_slice_segment_flag);
  EXPECT_EQ(header.slice_segment_address, 9u);
  EXPECT_EQ(header.slice_type, kSliceI);
  // SliceQpY stays 0 and slice_type stays I. The dependent segment codes neither, and no earlier
  // segment is given to copy them from.
  EXPECT_EQ(header.SliceQpY, 0);
  EXPECT_TRUE(header.pic_output_flag);
  EXPECT_EQ(header.MaxNumMergeCand, 5u);
  EXPECT_TRUE(header.collocated_from_l0_flag);
  EXPECT_TRUE(header.slice_deblocking_filter_disabled_flag) << "the PPS's flag";
  EXPECT_TRUE(header.slice_loop_filter_across_slices_enabled_flag) << "the PPS's flag";
  // entry_point_offset_minus1 4 becomes the offset 5.
  EXPECT_EQ(header.entry_point_offsets, (std::vector<std::uint32_t>{5}));
}

TEST(SliceHeader, OneCtbPictureReadsNoAddressBits) {
  SpsFields sps = sps_with([](SpsFields& f) {
    // One 16 × 16 CTB needs Ceil(Log2(1)) = 0 address bits, so the address is 0 even though
    // first_slice_segment_in_pic is false.
    f.pic_width = 16;
    f.pic_height = 16;
  });
  SliceFields slice;
  slice.first_slice_segment_in_pic = false;
  SliceHeader header = parsed_header(slice, sps);
  EXPECT_EQ(header.slice_segment_address, 0u);
}

TEST(SliceHeader, LoopFilterAcrossSlicesNotCodedWhenNothingFilters) {
  PpsFields pps = pps_with([](PpsFields& f) {
    f.loop_filter_across_slices_enabled = true;
    f.deblocking_control = DeblockingControlFields{true, false, 1, 1};
  });
  SliceFields slice;
  // The slice disables deblocking and codes no SAO, so
  // slice_loop_filter_across_slices_enabled_flag is not coded and takes the PPS value, true.
  slice.deblocking_override = DeblockingOverride{true, 0, 0};
  slice.loop_filter_across_slices = false;  // the writer must not code it either
  SliceHeader header = parsed_header(slice, {}, pps);
  EXPECT_TRUE(header.slice_deblocking_filter_disabled_flag);
  EXPECT_TRUE(header.slice_loop_filter_across_slices_enabled_flag);

  // Without an override, deblocking follows the PPS, which does not disable it. So the flag is
  // coded and its false is read.
  SliceFields coded;
  coded.loop_filter_across_slices = false;
  EXPECT_FALSE(parsed_header(coded, {}, pps).slice_loop_filter_across_slices_enabled_flag);
  EXPECT_FALSE(parsed_header(coded).slice_loop_filter_across_slices_enabled_flag) << "PPS flag clear";
}

TEST(SliceHeader, DeblockingOffsetsFromTheOverrideOrThePps) {
  PpsFields pps = pps_with([](PpsFields& f) { f.deblocking_control = DeblockingControlFields{true, false, 2, -2}; });
  SliceFields overridden;
  overridden.deblocking_override = DeblockingOverride{false, -5, 6};
  SliceHeader header = parsed_header(overridden, {}, pps);
  EXPECT_FALSE(header.slice_deblocking_filter_disabled_flag);
  // The override's offsets replace the PPS values 2 and −2.
  EXPECT_EQ(header.slice_beta_offset_div2, -5);
  EXPECT_EQ(header.slice_tc_offset_div2, 6);

  // Without an override the PPS offsets are kept.
  SliceHeader inherited = parsed_header(SliceFields{}, {}, pps);
  EXPECT_EQ(inherited.slice_beta_offset_div2, 2);
  EXPECT_EQ(inherited.slice_tc_offset_div2, -2);
}

TEST(SliceHeader, EntryPointsAreRunningSums) {
  PpsFields pps = pps_with([](PpsFields& f) { f.tiles = TileFields{}; });
  SliceFields slice;
  slice.entry_points.offset_len_minus1 = 4;
  slice.entry_points.entry_point_offset_minus1 = {2, 4};
  SliceHeader header = parsed_header(slice, {}, pps);
  // offsets minus1 of {2, 4} become 3 and 5, kept as the running sums 3 and 8.
  EXPECT_EQ(header.entry_point_offsets, (std::vector<std::uint32_t>{3, 8}));
  // Byte alignment closes the header, so its size is a whole number of bytes.
  EXPECT_EQ(header.header_size_bits % 8, 0u);
}

// The default picture has 16 CTBs: a segment can start no more substreams, so later offsets
// are read and checked but not kept.
TEST(SliceHeader, KeepsNoMoreEntryPointsThanThePictureHasCtbs) {
  PpsFields pps = pps_with([](PpsFields& f) { f.tiles = TileFields{}; });
  struct Case {
    const char* what;
    std::uint32_t offset_len_minus1;
    std::vector<std::uint32_t> offsets_minus1;
    std::optional<std::uint32_t> count;
    std::string outcome;
    std::size_t kept;
  };
  const Case cases[] = {
      {"16 offsets, all kept", 3, std::vector<std::uint32_t>(16, 1), std::nullopt, "ok", 16},
      {"40 offsets, the first 16 kept", 3, std::vector<std::uint32_t>(40, 1), std::nullopt, "ok", 16},
      {"the sum overflows at the 17th", 27, std::vector<std::uint32_t>(17, 0x0FFFFFFEu), std::nullopt,
       "invalid syntax: entry_point_offset overflow", 0},
      {"the header ends at the 30th of 40", 3, std::vector<std::uint32_t>(29, 1), 40u,
       "invalid syntax: truncated HEVC bitstream", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SliceFields slice;
    slice.entry_points = EntryPointFields{c.count, c.offset_len_minus1, c.offsets_minus1};
    auto header = parse_built_slice_header(slice, {}, pps);
    ASSERT_EQ(outcome(header), c.outcome);
    // A failing case stops after its error text matches.
    if (!header) continue;
    ASSERT_EQ(header->entry_point_offsets.size(), c.kept);
    for (std::size_t i = 0; i < c.kept; ++i) EXPECT_EQ(header->entry_point_offsets[i], 2 * (i + 1));
  }
}

TEST(SliceHeader, ChromaOffsetsAndQpOffsets) {
  // The slice offsets are coded only because this PPS flag is set.
  PpsFields pps = pps_with([](PpsFields& f) { f.slice_chroma_qp_offsets_present = true; });
  SliceFields slice;
  slice.slice_cb_qp_offset = -7;
  slice.slice_cr_qp_offset = 12;
  SliceHeader header = parsed_header(slice, {}, pps);
  EXPECT_EQ(header.slice_cb_qp_offset, -7);
  EXPECT_EQ(header.slice_cr_qp_offset, 12);
  EXPECT_FALSE(header.cu_chroma_qp_offset_enabled_flag);
}

// A P slice of a TRAIL_R picture with three short-term references, all of it coded.
TEST(SliceHeader, PSliceWithWeightsListModificationAndCollocation) {
  SpsFields sps = sps_with([](SpsFields& f) { f.temporal_mvp_enabled = true; });
  PpsFields pps = pps_with([](PpsFields& f) {
    f.weighted_pred = true;
    f.lists_modification_present = true;
    f.cabac_init_present = true;
  });
  SliceFields slice;
  // slice_type 1 is P; 0 is B and 2 is I.
  slice.slice_type = 1;
  slice.slice_pic_order_cnt_lsb = 9;
  slice.st_ref_pic_set = explicit_set({0, 0, 0}, {true, true, true});
  slice.slice_temporal_mvp_enabled = true;
  // {1, 0} means two active L0 references; the L1 count does not apply to a P slice.
  slice.num_ref_idx_active_minus1 = {{1, 0}};
  slice.num_pic_total_curr = 3;
  // With NumPicTotalCurr 3, each list_entry_l0 takes Ceil(Log2(3)) = 2 bits.
  slice.list_entry_l0 = std::vector<std::uint32_t>{2, 0};
  slice.cabac_init = true;
  slice.collocated_ref_idx = 1;
  // MaxNumMergeCand = 5 − 3 = 2.
  slice.five_minus_max_num_merge_cand = 3;
  PredWeightFields weights;
  weights.luma_log2_weight_denom = 5;
  weights.delta_chroma_log2_weight_denom = 1;  // ChromaLog2WeightDenom 6
  weights.l0.resize(2);
  // Luma delta weight −3 and offset 20 give LumaWeightL0[0] = (1 << 5) − 3 = 29.
  weights.l0[0].luma = {{-3, 20}};
  // Chroma {delta weight, delta offset} pairs for Cb and Cr: the Cb weight is (1 << 6) + 10 = 74.
  weights.l0[0].chroma = {{{10, 5}, {0, -300}}};
  slice.pred_weights = weights;
  SliceHeader header = parsed_header(slice, sps, pps, kTrailR);
  EXPECT_EQ(header.slice_type, kSliceP);
  EXPECT_EQ(header.num_ref_idx_l0_active_minus1, 1u);
  EXPECT_TRUE(header.ref_pic_list_modification_flag_l0);
  EXPECT_EQ(header.list_entry_l0, (std::vector<std::uint32_t>{2, 0}));
  EXPECT_TRUE(header.cabac_init_flag);
  EXPECT_TRUE(header.collocated_from_l0_flag);
  EXPECT_EQ(header.collocated_ref_idx, 1u);
  EXPECT_EQ(header.MaxNumMergeCand, 2u);
  const PredWeightTable& w = header.pred_weights;
  EXPECT_EQ(w.luma_log2_weight_denom, 5);
  EXPECT_EQ(w.ChromaLog2WeightDenom, 6);
  EXPECT_EQ(w.LumaWeightL0[0], 29);
  EXPECT_EQ(w.luma_offset_l0[0], 20);
  EXPECT_EQ(w.ChromaWeightL0[0][0], 74);
  EXPECT_EQ(w.ChromaOffsetL0[0][0], -15);  // 128 + 5 - ((128 × 74) >> 6)
  EXPECT_EQ(w.ChromaWeightL0[0][1], 64);
  EXPECT_EQ(w.ChromaOffsetL0[0][1], -128);  // 128 - 300 - 128, clipped
  EXPECT_EQ(w.LumaWeightL0[1], 32) << "an absent entry weighs 1 << denominator";
  EXPECT_EQ(w.luma_offset_l0[1], 0);
  EXPECT_EQ(w.ChromaWeightL0[1][0], 64);
  EXPECT_EQ(w.ChromaOffsetL0[1][1], 0);
  EXPECT_EQ(w.LumaWeightL0[2], 0) << "beyond the active references";
}

TEST(SliceHeader, BSliceListOneSyntax) {
  SpsFields sps = sps_with([](SpsFields& f) { f.temporal_mvp_enabled = true; });
  PpsFields pps = pps_with([](PpsFields& f) {
    // Only weighted_bipred is set, which is what makes this B slice code a weight table.
    f.weighted_bipred = true;
    f.lists_modification_present = true;
  });
  SliceFields slice;
  slice.slice_type = 0;
  slice.st_ref_pic_set = explicit_set({0}, {true});
  // A single S1 entry makes NumPicTotalCurr 2, so each list_entry_l1 takes one bit.
  slice.st_ref_pic_set.delta_poc_s1_minus1 = {0};
  slice.st_ref_pic_set.used_by_curr_pic_s1_flag = {true};
  slice.num_ref_idx_active_minus1 = {{0, 2}};
  slice.num_pic_total_curr = 2;
  slice.list_entry_l1 = std::vector<std::uint32_t>{1, 1, 0};
  slice.mvd_l1_zero = true;
  slice.slice_temporal_mvp_enabled = true;
  slice.collocated_from_l0 = false;
  slice.collocated_ref_idx = 2;
  PredWeightFields weights;
  weights.l0.resize(1);
  weights.l1.resize(3);
  // L1 entry 2 gets delta weight 1 and offset −1, so its weight is 1 << denominator plus 1, which
  // is 65.
  weights.l1[2].luma = {{1, -1}};
  slice.pred_weights = weights;
  SliceHeader header = parsed_header(slice, sps, pps, kTrailR);
  EXPECT_EQ(header.slice_type, kSliceB);
  EXPECT_EQ(header.num_ref_idx_l1_active_minus1, 2u);
  EXPECT_FALSE(header.ref_pic_list_modification_flag_l0);
  EXPECT_TRUE(header.ref_pic_list_modification_flag_l1);
  EXPECT_EQ(header.list_entry_l1, (std::vector<std::uint32_t>{1, 1, 0}));
  EXPECT_TRUE(header.mvd_l1_zero_flag);
  EXPECT_FALSE(header.collocated_from_l0_flag);
  EXPECT_EQ(header.collocated_ref_idx, 2u);
  EXPECT_EQ(header.pred_weights.LumaWeightL1[2], 65);
  EXPECT_EQ(header.pred_weights.luma_offset_l1[2], -1);
}

TEST(SliceHeader, NoListModificationWithOneCurrentPicture) {
  PpsFields pps = pps_with([](PpsFields& f) { f.lists_modification_present = true; });
  SliceFields slice;
  slice.slice_type = 1;
  slice.st_ref_pic_set = explicit_set({0, 1}, {true, false});
  // Only the first S0 picture is used by the current picture, so NumPicTotalCurr is 1 and no list
  // modification is coded.
  slice.num_pic_total_curr = 1;
  SliceHeader header = parsed_header(slice, {}, pps, kTrailR);
  EXPECT_FALSE(header.ref_pic_list_modification_flag_l0);
  EXPECT_TRUE(header.list_entry_l0.empty());
}

}  // namespace
}  // namespace quib::hevc::slice_header_test
