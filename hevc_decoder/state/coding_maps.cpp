/*
 * Sizes every map and sample plane of a picture to its CTB-padded size and records the strides and
 * sizes that index them. The padded width and height are whole CTBs. Each per-block count is the
 * padded area divided by the unit's area: minimum coding blocks, 4 × 4 blocks, minimum transform
 * blocks, CTBs, and chroma samples at half size in each direction. Both sample types are
 * instantiated here.
 */
#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

template <typename Sample>
CodingMaps<Sample> allocate_coding_maps(const Sps& sps) {
  std::uint64_t ctb_columns = pic_width_in_ctbs(sps);
  std::uint64_t ctb_rows = pic_height_in_ctbs(sps);
  // The padded size is the CTB count times the CTB side, e.g. 30 columns of 64 samples give 1920
  // and 17 rows give 1088.
  std::uint64_t padded_width = ctb_columns << sps.CtbLog2SizeY;
  std::uint64_t padded_height = ctb_rows << sps.CtbLog2SizeY;
  std::uint64_t min_cbs = (padded_width >> sps.MinCbLog2SizeY) * (padded_height >> sps.MinCbLog2SizeY);
  // 4 × 4 blocks of the padded area, e.g. 480 × 272 = 130560 for 1920 × 1088.
  std::uint64_t blocks = (padded_width / 4) * (padded_height / 4);
  std::uint64_t min_tbs = (padded_width >> sps.MinTbLog2SizeY) * (padded_height >> sps.MinTbLog2SizeY);
  std::uint64_t ctbs = ctb_columns * ctb_rows;
  // Each chroma plane is half the luma width and half the luma height.
  std::uint64_t chroma_samples = (padded_width / 2) * (padded_height / 2);

  CodingMaps<Sample> maps;
  maps.ct_depth.assign(min_cbs, 0);
  // Every 4 × 4 block starts as DC.
  maps.intra_pred_mode.assign(blocks, kIntraDc);
  maps.y_plane.assign(padded_width * padded_height, 0);
  maps.cb_plane.assign(chroma_samples, 0);
  maps.cr_plane.assign(chroma_samples, 0);
  maps.qp_y.assign(min_cbs, 0);
  maps.loop_filter_bypass.assign(min_cbs, 0);
  maps.vertical_edges.assign(blocks, 0);
  maps.horizontal_edges.assign(blocks, 0);
  maps.tb_flags.assign(min_tbs, 0);
  maps.sao_params.assign(ctbs, SaoParams{});
  // kNoSlice marks a CTB as not yet decoded, so neighbour checks treat it as unavailable until its
  // slice writes its address.
  maps.slice_addr.assign(ctbs, kNoSlice);
  maps.loop_filter_across_slices.assign(ctbs, 1);
  maps.deblocking.assign(ctbs, CtbDeblocking{});
  maps.tile_id.assign(ctbs, 0);
  maps.motion.assign(blocks, BlockMotion{});
  maps.cu_skip.assign(min_cbs, 0);
  // Strides are taken from the padded width, matching the row-major layout of the maps sized
  // above.
  maps.min_cb_stride = padded_width >> sps.MinCbLog2SizeY;
  maps.block_stride = padded_width / 4;
  maps.luma_stride = padded_width;
  maps.chroma_stride = padded_width / 2;
  maps.width_in_min_tbs = padded_width >> sps.MinTbLog2SizeY;
  maps.width_in_ctbs = ctb_columns;
  maps.width = sps.pic_width_in_luma_samples;
  maps.height = sps.pic_height_in_luma_samples;
  maps.min_tb_log2 = sps.MinTbLog2SizeY;
  maps.bit_depth = sps.BitDepthY;
  maps.min_cb_log2 = sps.MinCbLog2SizeY;
  maps.ctb_log2_size = sps.CtbLog2SizeY;
  return maps;
}

// These instantiations match the extern template declarations in the header, so other files never
// instantiate the function themselves.
template CodingMaps<std::uint8_t> allocate_coding_maps<std::uint8_t>(const Sps&);
template CodingMaps<std::uint16_t> allocate_coding_maps<std::uint16_t>(const Sps&);

}  // namespace quib::hevc
