#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/params/st_ref_pic_set.h"
#include "hevc_decoder/slice/long_term_pics.h"
#include "hevc_decoder/slice/pred_weight_table.h"

namespace quib::hevc {

enum SliceType : std::uint8_t { kSliceB = 0, kSliceP = 1, kSliceI = 2 };

// slice_segment_header() as the decoder keeps it: every element read, the value H.265
// infers for each absent one, and the derived values the later stages use. A dependent
// segment holds only its own address, entry points and size; everything else keeps its
// absent value until the slice driver copies it from the segment's independent header.
struct SliceHeader {
  bool first_slice_segment_in_pic_flag = false;
  bool no_output_of_prior_pics_flag = false;
  std::uint32_t slice_pic_parameter_set_id = 0;
  bool dependent_slice_segment_flag = false;
  std::uint32_t slice_segment_address = 0;
  std::uint8_t slice_type = kSliceI;
  bool pic_output_flag = true;
  std::uint32_t slice_pic_order_cnt_lsb = 0;
  bool short_term_ref_pic_set_sps_flag = false;
  std::optional<StRefPicSet> st_ref_pic_set;
  std::uint32_t short_term_ref_pic_set_idx = 0;
  std::uint32_t num_long_term_sps = 0;  // the first entries of the lists below come from the SPS
  std::vector<std::uint32_t> PocLsbLt;
  std::vector<bool> UsedByCurrPicLt;
  std::vector<bool> delta_poc_msb_present_flag;
  std::vector<std::uint32_t> delta_poc_msb_cycle_lt;
  bool slice_temporal_mvp_enabled_flag = false;
  bool slice_sao_luma_flag = false;
  bool slice_sao_chroma_flag = false;
  std::uint32_t num_ref_idx_l0_active_minus1 = 0;
  std::uint32_t num_ref_idx_l1_active_minus1 = 0;
  bool ref_pic_list_modification_flag_l0 = false;
  bool ref_pic_list_modification_flag_l1 = false;
  std::vector<std::uint32_t> list_entry_l0;
  std::vector<std::uint32_t> list_entry_l1;
  bool mvd_l1_zero_flag = false;
  bool cabac_init_flag = false;
  bool collocated_from_l0_flag = true;
  std::uint32_t collocated_ref_idx = 0;
  PredWeightTable pred_weights;
  std::uint32_t MaxNumMergeCand = 5;
  std::int32_t slice_qp_delta = 0;
  std::int32_t SliceQpY = 0;
  std::int32_t slice_cb_qp_offset = 0;
  std::int32_t slice_cr_qp_offset = 0;
  bool cu_chroma_qp_offset_enabled_flag = false;
  bool slice_deblocking_filter_disabled_flag = false;
  std::int32_t slice_beta_offset_div2 = 0;
  std::int32_t slice_tc_offset_div2 = 0;
  bool slice_loop_filter_across_slices_enabled_flag = false;
  // Running sums of entry_point_offset_minus1 + 1, at most PicSizeInCtbsY of them: the first
  // substreams of the segment, all that it can start.
  std::vector<std::uint32_t> entry_point_offsets;
  std::uint64_t header_size_bits = 0;  // through byte_alignment(), without emulation prevention
  NalUnitType unit_type = NalUnitType::Reserved;
  std::uint8_t nal_unit_type = 0;
  std::int32_t PicOrderCntVal = 0;  // derived by the slice driver
  std::uint8_t temporal_id = 0;     // stored by the slice driver
};

// Parses the header of one slice segment against the active parameter sets. `payload`
// is the unit's payload with emulation prevention removed.
HevcResult<SliceHeader> parse_slice_header(std::span<const std::uint8_t> payload, NalUnitType unit_type,
                                           std::uint8_t nal_unit_type, const Sps& sps, const Pps& pps);

// A dependent slice segment's header completed from its independent segment's: every
// field but the segment's own (first_slice_segment_in_pic_flag, no_output_of_prior_pics_flag,
// slice_pic_parameter_set_id, dependent_slice_segment_flag, slice_segment_address, the
// entry points, the header size, the unit types and TemporalId).
SliceHeader inherit_independent_fields(const SliceHeader& dependent, const SliceHeader& independent);

}  // namespace quib::hevc
