#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/params/profile_tier_level.h"
#include "hevc_decoder/params/scaling_list.h"
#include "hevc_decoder/params/st_ref_pic_set.h"
#include "hevc_decoder/params/vui_info.h"

namespace quib::hevc {

// A sequence parameter set of the one shape this decoder handles: 4:2:0 with equal
// luma and chroma depths of 8, 10 or 12 bits, sides up to 32,768, CTBs of 16 to 64 and
// transform blocks up to 32. Fields carry the H.265 names of the values they hold.
struct Sps {
  std::vector<StRefPicSet> st_ref_pic_sets;
  std::vector<std::uint32_t> lt_ref_pic_poc_lsb_sps;
  std::vector<bool> used_by_curr_pic_lt_sps_flag;
  VuiInfo colour;  // code points and range; its chroma location is copied below
  ProfileTierLevel profile_tier_level;
  std::uint32_t chroma_sample_loc_type_top_field = 0;
  std::uint32_t sps_seq_parameter_set_id = 0;
  std::uint32_t chroma_format_idc = 1;
  std::uint32_t pic_width_in_luma_samples = 0;
  std::uint32_t pic_height_in_luma_samples = 0;
  std::uint32_t conf_win_left_offset = 0;
  std::uint32_t conf_win_right_offset = 0;
  std::uint32_t conf_win_top_offset = 0;
  std::uint32_t conf_win_bottom_offset = 0;
  std::uint32_t CtbSizeY = 0;
  std::uint32_t max_transform_hierarchy_depth_inter = 0;
  std::uint32_t max_transform_hierarchy_depth_intra = 0;
  std::uint32_t num_short_term_ref_pic_sets = 0;
  std::uint32_t num_long_term_ref_pics_sps = 0;
  std::uint32_t sps_max_dec_pic_buffering_minus1 = 0;
  std::uint32_t sps_max_num_reorder_pics = 0;
  std::uint32_t sps_max_latency_increase_plus1 = 0;
  bool sps_temporal_id_nesting_flag = false;
  bool scaling_list_enabled_flag = false;
  std::optional<ScalingLists> scaling_lists;
  bool amp_enabled_flag = false;
  bool sample_adaptive_offset_enabled_flag = false;
  bool pcm_enabled_flag = false;
  bool pcm_loop_filter_disabled_flag = false;
  bool long_term_ref_pics_present_flag = false;
  bool sps_temporal_mvp_enabled_flag = false;
  bool strong_intra_smoothing_enabled_flag = false;
  std::uint8_t sps_video_parameter_set_id = 0;
  std::uint8_t sps_max_sub_layers_minus1 = 0;
  std::uint8_t BitDepthY = 8;
  std::uint8_t BitDepthC = 8;
  std::uint8_t log2_max_pic_order_cnt_lsb = 4;
  std::uint8_t MinCbLog2SizeY = 3;
  std::uint8_t CtbLog2SizeY = 4;
  std::uint8_t MinTbLog2SizeY = 2;
  std::uint8_t MaxTbLog2SizeY = 2;
  std::uint8_t PcmBitDepthY = 8;
  std::uint8_t PcmBitDepthC = 8;
  std::uint8_t Log2MinIpcmCbSizeY = 8;
  std::uint8_t Log2MaxIpcmCbSizeY = 0;
};

inline constexpr std::uint32_t kMaxSpsId = 15;

// ChromaArrayType: always 1, since only 4:2:0 is accepted.
inline constexpr std::uint32_t kChromaArrayType = 1;

inline std::uint32_t pic_width_in_ctbs(const Sps& sps) {
  return (sps.pic_width_in_luma_samples + sps.CtbSizeY - 1) >> sps.CtbLog2SizeY;
}
inline std::uint32_t pic_height_in_ctbs(const Sps& sps) {
  return (sps.pic_height_in_luma_samples + sps.CtbSizeY - 1) >> sps.CtbLog2SizeY;
}
inline std::uint32_t pic_size_in_ctbs(const Sps& sps) {
  return pic_width_in_ctbs(sps) * pic_height_in_ctbs(sps);
}

// The picture inside the conformance window, in luma samples (SubWidthC = SubHeightC = 2).
struct CroppedSize {
  std::uint32_t width;
  std::uint32_t height;

  friend bool operator==(const CroppedSize&, const CroppedSize&) = default;
};
CroppedSize cropped_size(const Sps& sps);

// seq_parameter_set_rbsp(), with its limits and refusals.
HevcResult<Sps> parse_sps(std::span<const std::uint8_t> payload);

}  // namespace quib::hevc
