/*
 * Declares the video parameter set fields that parse_vps keeps, and the sub-layer bound that sizes
 * its per-sub-layer arrays.
 */
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/params/profile_tier_level.h"

namespace quib::hevc {

inline constexpr unsigned kMaxSubLayers = 7;

struct Vps {
  ProfileTierLevel profile_tier_level;
  // Indexed by sub-layer from 0 through vps_max_sub_layers_minus1; entries beyond that stay 0.
  std::array<std::uint32_t, kMaxSubLayers> vps_max_dec_pic_buffering_minus1{};
  std::array<std::uint32_t, kMaxSubLayers> vps_max_num_reorder_pics{};
  std::array<std::uint32_t, kMaxSubLayers> vps_max_latency_increase_plus1{};
  bool vps_temporal_id_nesting_flag = false;
  std::uint8_t vps_video_parameter_set_id = 0;
  std::uint8_t vps_max_layers_minus1 = 0;
  std::uint8_t vps_max_sub_layers_minus1 = 0;
};

// video_parameter_set_rbsp() up to vps_extension_flag; nothing after it is read.
HevcResult<Vps> parse_vps(std::span<const std::uint8_t> payload);

}  // namespace quib::hevc
