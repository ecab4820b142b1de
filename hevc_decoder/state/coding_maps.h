#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/state/block_motion.h"
#include "hevc_decoder/state/qp_state.h"
#include "hevc_decoder/state/sao_params.h"

namespace quib::hevc {

inline constexpr std::uint32_t kNoSlice = 0xFFFFFFFF;
inline constexpr std::uint8_t kIntraDc = 1;

// The deblocking settings of the slice a CTB belongs to.
struct CtbDeblocking {
  bool slice_deblocking_filter_disabled_flag = false;
  std::int32_t slice_beta_offset_div2 = 0;
  std::int32_t slice_tc_offset_div2 = 0;

  friend bool operator==(const CtbDeblocking&, const CtbDeblocking&) = default;
};

// The padded sample planes and per-block coding decisions of the picture being
// decoded. The padded size is the picture size rounded up to whole CTBs; every
// per-block map is row-major over it. Sample is std::uint8_t for 8-bit pictures and
// std::uint16_t for 10- and 12-bit ones.
template <typename Sample>
struct CodingMaps {
  using sample_type = Sample;
  std::vector<std::uint8_t> ct_depth;         // per minimum coding block
  std::vector<std::uint8_t> intra_pred_mode;  // per 4 × 4 block, IntraPredModeY
  std::vector<Sample> y_plane;
  std::vector<Sample> cb_plane;
  std::vector<Sample> cr_plane;
  std::vector<std::int8_t> qp_y;  // per minimum coding block: QpY, -QpBdOffsetY..51
  // Per minimum coding block: 1 where the loop filters must leave the samples alone
  // (PCM with pcm_loop_filter_disabled_flag, cu_transquant_bypass_flag).
  std::vector<std::uint8_t> loop_filter_bypass;
  std::vector<std::uint8_t> vertical_edges;    // per 4 × 4 block, bS of its left edge
  std::vector<std::uint8_t> horizontal_edges;  // per 4 × 4 block, bS of its top edge
  std::vector<std::uint8_t> tb_flags;          // per minimum transform block, cbf_luma
  std::vector<SaoParams> sao_params;           // per CTB
  std::vector<std::uint32_t> slice_addr;       // per CTB, SliceAddrRs
  std::vector<std::uint8_t> loop_filter_across_slices;  // per CTB
  std::vector<CtbDeblocking> deblocking;       // per CTB
  std::vector<std::uint32_t> tile_id;          // per CTB, raster order
  std::vector<BlockMotion> motion;             // per 4 × 4 block
  std::vector<std::uint8_t> cu_skip;           // per minimum coding block
  std::uint64_t min_cb_stride = 0;
  std::uint64_t block_stride = 0;
  std::uint64_t luma_stride = 0;
  std::uint64_t chroma_stride = 0;
  std::uint64_t width_in_min_tbs = 0;
  std::uint64_t width_in_ctbs = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  QpState qp;  // the coding-unit decoder's quantization state
  std::uint8_t min_tb_log2 = 2;
  std::uint8_t bit_depth = 8;
  std::uint8_t min_cb_log2 = 3;
  std::uint8_t block_log2 = 2;
  std::uint8_t ctb_log2_size = 4;
  std::uint8_t intra_chroma_pred_mode = 0;
};

// Fresh maps for a picture of the SPS's size, every map at its starting value. Only
// called for an SPS that passed the memory budget; a failed allocation stops the process.
template <typename Sample>
CodingMaps<Sample> allocate_coding_maps(const Sps& sps);

extern template CodingMaps<std::uint8_t> allocate_coding_maps<std::uint8_t>(const Sps&);
extern template CodingMaps<std::uint16_t> allocate_coding_maps<std::uint16_t>(const Sps&);

}  // namespace quib::hevc
