#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tests/hevc_decoder/support/bit_writer.h"

namespace quib::hevc::test {

// Field records and writers for the RBSPs of VPS, SPS and PPS units. The defaults
// describe a valid 64 × 64 8-bit 4:2:0 stream with 16 × 16 CTBs; each test changes the
// fields it is about. Counts that a test may want to get wrong are optional overrides
// of the length of the list they count.

struct VpsFields {
  std::uint32_t vps_max_sub_layers_minus1 = 0;
  std::uint32_t reserved_0xffff_16bits = 0xFFFF;
  bool sub_layer_ordering_info_present = true;
  std::uint32_t max_dec_pic_buffering_minus1 = 1;
  std::uint32_t vps_max_layer_id = 0;
  std::uint32_t vps_num_layer_sets_minus1 = 0;
  bool timing_info_present = false;
  std::uint32_t num_hrd_parameters = 0;
  bool end_before_extension_flag = false;  // ends without trailing bits
};
BitWriter write_vps(const VpsFields& fields);
std::vector<std::uint8_t> build_vps(const VpsFields& fields = {});

// One st_ref_pic_set() as coded: explicit (deltas minus 1 per side) or predicted.
struct StRpsSyntax {
  bool inter_ref_pic_set_prediction_flag = false;
  std::uint32_t delta_idx_minus1 = 0;
  bool delta_rps_sign = false;
  std::uint32_t abs_delta_rps_minus1 = 0;
  std::vector<bool> used_by_curr_pic_flag;  // predicted: one per reference entry and one more
  std::vector<bool> use_delta_flag;         // read where used_by_curr_pic_flag is 0
  std::vector<std::uint32_t> delta_poc_s0_minus1;
  std::vector<bool> used_by_curr_pic_s0_flag;
  std::vector<std::uint32_t> delta_poc_s1_minus1;
  std::vector<bool> used_by_curr_pic_s1_flag;
};
void write_st_ref_pic_set(BitWriter& writer, std::uint32_t st_rps_idx, std::uint32_t num_short_term_ref_pic_sets,
                          const StRpsSyntax& rps);

struct HrdFields {
  bool nal_hrd = true;
  bool vcl_hrd = true;
  bool sub_pic_hrd_params_present = true;
  bool fixed_pic_rate_general = false;
  bool fixed_pic_rate_within_cvs = false;
  bool low_delay_hrd = false;
  std::uint32_t cpb_cnt_minus1 = 2;
};

struct VuiFields {
  std::optional<std::uint32_t> aspect_ratio_idc;  // 255 adds sar_width and sar_height
  std::optional<bool> overscan_appropriate;
  std::optional<std::uint32_t> video_format;  // with a video signal type
  bool video_full_range = false;
  std::optional<std::array<std::uint32_t, 3>> colour_description;  // primaries, transfer, matrix
  std::optional<std::array<std::uint32_t, 2>> chroma_sample_loc_types;  // top, bottom
  std::optional<std::array<std::uint32_t, 4>> default_display_window;
  bool timing_info = false;
  std::optional<std::uint32_t> num_ticks_poc_diff_one_minus1;
  std::optional<HrdFields> hrd;  // needs timing_info
  bool bitstream_restriction = false;
};

struct PcmFields {
  std::uint32_t sample_bit_depth_luma_minus1 = 7;
  std::uint32_t sample_bit_depth_chroma_minus1 = 7;
  std::uint32_t log2_min_pcm_minus3 = 0;
  std::uint32_t log2_diff_max_min_pcm = 1;
  bool loop_filter_disabled = false;
};

// The extension part of an SPS or PPS; the range extension's fields follow H.265's
// order for the parameter set they belong to.
struct ExtensionFields {
  bool range = false;
  bool multilayer = false;
  bool three_d = false;
  bool scc = false;
  std::uint32_t extension_4bits = 0;
  std::uint32_t sps_range_flags = 0;  // the nine SPS range extension flags, first flag highest
  std::uint32_t log2_max_transform_skip_block_size_minus2 = 0;
  bool cross_component_prediction = false;
  bool chroma_qp_offset_list = false;
  std::uint32_t log2_sao_offset_scale_luma = 0;
  std::uint32_t log2_sao_offset_scale_chroma = 0;
  std::uint32_t data_bits = 0;  // bits of extension data after the known extensions, all ones
};

struct SubLayerOrdering {
  std::uint32_t max_dec_pic_buffering_minus1 = 1;
  std::uint32_t max_num_reorder_pics = 0;
  std::uint32_t max_latency_increase_plus1 = 0;
};

struct LongTermSpsCandidate {
  std::uint32_t lt_ref_pic_poc_lsb = 0;
  bool used_by_curr_pic = true;
};

enum class SpsEnd { Complete, AfterStrongIntraSmoothing, AfterVui };

struct SpsFields {
  std::uint32_t sps_max_sub_layers_minus1 = 0;
  std::uint32_t sps_seq_parameter_set_id = 0;
  std::uint32_t chroma_format_idc = 1;
  std::uint32_t pic_width = 64;
  std::uint32_t pic_height = 64;
  std::optional<std::array<std::uint32_t, 4>> conformance_window;  // left, right, top, bottom
  std::uint32_t bit_depth_luma_minus8 = 0;
  std::uint32_t bit_depth_chroma_minus8 = 0;
  std::uint32_t log2_max_pic_order_cnt_lsb_minus4 = 4;
  bool sub_layer_ordering_info_present = true;
  std::vector<SubLayerOrdering> sub_layer_ordering = {SubLayerOrdering{}};
  std::uint32_t log2_min_luma_coding_block_size_minus3 = 0;
  std::uint32_t log2_diff_max_min_luma_coding_block_size = 1;
  std::uint32_t log2_min_luma_transform_block_size_minus2 = 0;
  std::uint32_t log2_diff_max_min_luma_transform_block_size = 2;
  std::uint32_t max_transform_hierarchy_depth_inter = 0;
  std::uint32_t max_transform_hierarchy_depth_intra = 0;
  bool scaling_list_enabled = false;
  std::function<void(BitWriter&)> scaling_list_data;  // sets sps_scaling_list_data_present_flag
  bool amp_enabled = false;
  bool sample_adaptive_offset_enabled = false;
  std::optional<PcmFields> pcm;
  std::vector<StRpsSyntax> st_ref_pic_sets;
  std::optional<std::uint32_t> num_short_term_ref_pic_sets;
  std::optional<std::vector<LongTermSpsCandidate>> long_term_ref_pics;  // sets the present flag
  std::optional<std::uint32_t> num_long_term_ref_pics_sps;
  bool temporal_mvp_enabled = false;
  bool strong_intra_smoothing_enabled = false;
  std::optional<VuiFields> vui;
  std::optional<ExtensionFields> extension;
  SpsEnd end = SpsEnd::Complete;
};
BitWriter write_sps(const SpsFields& fields);
std::vector<std::uint8_t> build_sps(const SpsFields& fields = {});

struct TileFields {
  std::uint32_t num_tile_columns_minus1 = 1;
  std::uint32_t num_tile_rows_minus1 = 0;
  bool uniform_spacing = true;
  std::vector<std::uint32_t> column_width_minus1;
  std::vector<std::uint32_t> row_height_minus1;
  bool loop_filter_across_tiles = true;
};

struct DeblockingControlFields {
  bool override_enabled = false;
  bool pps_deblocking_filter_disabled = false;
  std::int32_t beta_offset_div2 = 0;
  std::int32_t tc_offset_div2 = 0;
};

enum class PpsEnd { Complete, AfterHeaderExtensionFlag };

struct PpsFields {
  std::uint32_t pps_pic_parameter_set_id = 0;
  std::uint32_t pps_seq_parameter_set_id = 0;
  bool dependent_slice_segments_enabled = false;
  bool output_flag_present = false;
  std::uint32_t num_extra_slice_header_bits = 0;
  bool sign_data_hiding_enabled = false;
  bool cabac_init_present = false;
  std::uint32_t num_ref_idx_l0_default_active_minus1 = 0;
  std::uint32_t num_ref_idx_l1_default_active_minus1 = 0;
  std::int32_t init_qp_minus26 = 0;
  bool constrained_intra_pred = false;
  bool transform_skip_enabled = false;
  std::optional<std::uint32_t> diff_cu_qp_delta_depth;  // sets cu_qp_delta_enabled_flag
  std::int32_t cb_qp_offset = 0;
  std::int32_t cr_qp_offset = 0;
  bool slice_chroma_qp_offsets_present = false;
  bool weighted_pred = false;
  bool weighted_bipred = false;
  bool transquant_bypass_enabled = false;
  std::optional<TileFields> tiles;
  bool entropy_coding_sync_enabled = false;
  bool loop_filter_across_slices_enabled = false;
  std::optional<DeblockingControlFields> deblocking_control;
  std::function<void(BitWriter&)> scaling_list_data;  // sets pps_scaling_list_data_present_flag
  bool lists_modification_present = false;
  std::uint32_t log2_parallel_merge_level_minus2 = 0;
  bool slice_segment_header_extension_present = false;
  std::optional<ExtensionFields> extension;
  PpsEnd end = PpsEnd::Complete;
};
BitWriter write_pps(const PpsFields& fields);
std::vector<std::uint8_t> build_pps(const PpsFields& fields = {});

// scaling_list_data() in which `list` writes the syntax of the list at (size_id,
// matrix_id) and every other list is predicted from its default (delta 0).
void write_scaling_list_data(BitWriter& writer, int size_id, int matrix_id,
                             const std::function<void(BitWriter&)>& list);
// scaling_list_data() that predicts every list from its default.
void write_default_scaling_list_data(BitWriter& writer);

}  // namespace quib::hevc::test
