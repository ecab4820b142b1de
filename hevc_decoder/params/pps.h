#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/params/scaling_list.h"

namespace quib::hevc {

// A picture parameter set. colWidth and rowHeight (tile sizes in CTBs) stay empty here;
// build_tile_tables derives them once an SPS gives the picture size.
struct Pps {
  std::vector<std::uint32_t> column_width_minus1;
  std::vector<std::uint32_t> row_height_minus1;
  std::vector<std::uint32_t> colWidth;
  std::vector<std::uint32_t> rowHeight;
  std::uint64_t num_tile_columns = 1;
  std::uint64_t num_tile_rows = 1;
  std::uint32_t pps_pic_parameter_set_id = 0;
  std::uint32_t pps_seq_parameter_set_id = 0;
  std::uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  std::uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  // 26 + init_qp_minus26, unchecked: 64 bits hold any coded value without wrapping.
  std::int64_t init_qp = 26;
  std::uint32_t diff_cu_qp_delta_depth = 0;
  std::int32_t pps_cb_qp_offset = 0;
  std::int32_t pps_cr_qp_offset = 0;
  std::int32_t pps_beta_offset_div2 = 0;
  std::int32_t pps_tc_offset_div2 = 0;
  std::uint32_t log2_parallel_merge_level_minus2 = 0;
  bool dependent_slice_segments_enabled_flag = false;
  bool output_flag_present_flag = false;
  bool sign_data_hiding_enabled_flag = false;
  bool cabac_init_present_flag = false;
  bool constrained_intra_pred_flag = false;
  bool transform_skip_enabled_flag = false;
  bool cu_qp_delta_enabled_flag = false;
  bool pps_slice_chroma_qp_offsets_present_flag = false;
  bool weighted_pred_flag = false;
  bool weighted_bipred_flag = false;
  bool transquant_bypass_enabled_flag = false;
  bool tiles_enabled_flag = false;
  bool entropy_coding_sync_enabled_flag = false;
  bool uniform_spacing_flag = true;
  bool loop_filter_across_tiles_enabled_flag = true;
  bool pps_loop_filter_across_slices_enabled_flag = false;
  bool deblocking_filter_control_present_flag = false;
  bool deblocking_filter_override_enabled_flag = false;
  bool pps_deblocking_filter_disabled_flag = false;
  bool pps_scaling_list_data_present_flag = false;
  std::optional<ScalingLists> scaling_lists;
  bool lists_modification_present_flag = false;
  bool slice_segment_header_extension_present_flag = false;
  std::uint8_t num_extra_slice_header_bits = 0;

  // Chroma QP offset lists belong to the range extension, which is refused whenever it
  // enables them: an accepted PPS never has any.
  static constexpr bool chroma_qp_offset_list_enabled_flag = false;
  static constexpr std::uint32_t diff_cu_chroma_qp_offset_depth = 0;
  static constexpr std::uint32_t chroma_qp_offset_list_len_minus1 = 0;
  static constexpr std::array<std::int32_t, 6> cb_qp_offset_list{};
  static constexpr std::array<std::int32_t, 6> cr_qp_offset_list{};
};

// pic_parameter_set_rbsp(), with its limits and refusals. No SPS is consulted.
HevcResult<Pps> parse_pps(std::span<const std::uint8_t> payload);

}  // namespace quib::hevc
