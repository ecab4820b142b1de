#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/scaling_list.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/residual/residual_block.h"

namespace quib::hevc {

inline constexpr std::string_view kInvalidTrafoSize = "invalid trafo_size";

// What residual coding takes from the parameter sets; fixed for a slice segment.
struct ResidualSettings {
  const ScalingLists* scaling_lists = nullptr;  // the PPS's, else the SPS's; none when disabled
  std::uint8_t bit_depth_luma = 8;
  std::uint8_t bit_depth_chroma = 8;
  bool transform_skip_enabled_flag = false;
  bool sign_data_hiding_enabled_flag = false;
};

ResidualSettings residual_settings(const Sps& sps, const Pps& pps);

// One transform block to decode. qp is QpY or the chroma QP, without the bit-depth offset.
struct ResidualRequest {
  std::uint8_t log2TrafoSize = 2;
  std::uint8_t cIdx = 0;
  std::int32_t qp = 0;
  std::uint8_t scanIdx = 0;
  bool intra = true;
  bool cu_transquant_bypass_flag = false;
};

// residual_coding() of one transform block (H.265 7.3.8.11, first edition) with the
// scaling of its levels (H.265 8.6.2, 8.6.3) and the transform-skip scaling.
HevcStatus decode_residual_coding(CabacDecoder& cabac, ContextSet& contexts, const ResidualSettings& settings,
                                  const ResidualRequest& request, ResidualBlock& block);

// last_sig_coeff_x_suffix or _y_suffix with its prefix: the position it gives.
std::uint32_t decode_last_sig_coeff_suffix(std::uint32_t prefix, CabacDecoder& cabac);

}  // namespace quib::hevc
