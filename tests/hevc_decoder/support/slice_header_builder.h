#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/hevc_decoder/support/parameter_set_builders.h"

namespace quib::hevc::test {

struct LongTermSliceEntry {
  bool from_sps = false;
  std::uint32_t lt_idx_sps = 0;
  std::uint32_t poc_lsb_lt = 0;
  bool used_by_curr_pic = true;
  bool delta_poc_msb_present = false;
  std::uint32_t delta_poc_msb_cycle_lt = 0;
};

struct WeightEntry {
  std::optional<std::array<std::int32_t, 2>> luma;  // delta_luma_weight, luma_offset
  // per Cb, Cr: delta_chroma_weight, delta_chroma_offset
  std::optional<std::array<std::array<std::int32_t, 2>, 2>> chroma;
};

struct PredWeightFields {
  std::uint32_t luma_log2_weight_denom = 6;
  std::int32_t delta_chroma_log2_weight_denom = 0;
  std::vector<WeightEntry> l0;  // one per active reference
  std::vector<WeightEntry> l1;
};

struct DeblockingOverride {
  bool disabled = false;
  std::int32_t beta_offset_div2 = 0;
  std::int32_t tc_offset_div2 = 0;
};

struct EntryPointFields {
  std::optional<std::uint32_t> num_entry_point_offsets;  // overrides the list's length
  std::uint32_t offset_len_minus1 = 7;
  std::vector<std::uint32_t> entry_point_offset_minus1;
};

enum class SliceEnd { Aligned, NoAlignment, ZeroStopBit, OneAfterStopBit };

// The syntax of one slice_segment_header(). The writer decides which elements are
// present from the SPS and PPS field records, the unit type and NumPicTotalCurr, which
// the test states (num_pic_total_curr) rather than the writer deriving it.
struct SliceFields {
  bool first_slice_segment_in_pic = true;
  bool no_output_of_prior_pics = false;
  std::uint32_t slice_pic_parameter_set_id = 0;
  bool dependent_slice_segment = false;
  std::uint32_t slice_segment_address = 0;
  std::uint32_t slice_type = 2;
  bool pic_output = true;
  std::uint32_t slice_pic_order_cnt_lsb = 0;
  bool short_term_ref_pic_set_sps_flag = false;
  StRpsSyntax st_ref_pic_set;
  std::uint32_t short_term_ref_pic_set_idx = 0;
  std::uint32_t num_long_term_sps = 0;
  std::vector<LongTermSliceEntry> long_term;
  bool slice_temporal_mvp_enabled = false;
  bool sao_luma = false;
  bool sao_chroma = false;
  std::optional<std::array<std::uint32_t, 2>> num_ref_idx_active_minus1;  // the override
  std::uint32_t num_pic_total_curr = 0;
  std::optional<std::vector<std::uint32_t>> list_entry_l0;  // sets the modification flag
  std::optional<std::vector<std::uint32_t>> list_entry_l1;
  bool mvd_l1_zero = false;
  bool cabac_init = false;
  bool collocated_from_l0 = true;
  std::uint32_t collocated_ref_idx = 0;
  std::optional<PredWeightFields> pred_weights;
  std::uint32_t five_minus_max_num_merge_cand = 0;
  std::int32_t slice_qp_delta = 0;
  std::int32_t slice_cb_qp_offset = 0;
  std::int32_t slice_cr_qp_offset = 0;
  std::optional<DeblockingOverride> deblocking_override;
  bool loop_filter_across_slices = true;
  EntryPointFields entry_points;
  SliceEnd end = SliceEnd::Aligned;
};

// The header's RBSP bits (byte aligned unless `end` says otherwise).
BitWriter write_slice_header(const SliceFields& slice, const SpsFields& sps, const PpsFields& pps,
                             std::uint8_t nal_unit_type);
std::vector<std::uint8_t> build_slice_header(const SliceFields& slice, const SpsFields& sps, const PpsFields& pps,
                                             std::uint8_t nal_unit_type);

// PicSizeInCtbsY of an SPS field record.
std::uint32_t pic_size_in_ctbs(const SpsFields& sps);

}  // namespace quib::hevc::test
