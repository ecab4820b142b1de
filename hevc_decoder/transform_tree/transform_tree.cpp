/*
 * Parses a coding unit's transform tree recursively and reconstructs each leaf in place in the
 * picture planes. decode_transform_tree reads or infers the split flag and the chroma coded-block
 * flags and hands the chroma flags down to its children. At a leaf, decode_transform_unit predicts
 * intra samples and reads the luma flag. It reads the QP delta and the chroma QP offset the first
 * time a coded residual needs them, then decodes, inverse-transforms and adds each residual. All
 * state lives in the CtuContext: the CABAC decoder and its contexts, the QpState, and the maps of
 * samples, modes, flags and deblocking edges.
 */
#include "hevc_decoder/transform_tree/transform_tree.h"

#include <algorithm>

#include "hevc_decoder/filters/motion_edges.h"
#include "hevc_decoder/intra/intra_block.h"
#include "hevc_decoder/state/map_fill.h"
#include "hevc_decoder/tables/scan_order.h"
#include "hevc_decoder/transform/inverse_transform.h"
#include "hevc_decoder/transform_tree/add_residual.h"
#include "hevc_decoder/transform_tree/quantization.h"

namespace quib::hevc {
namespace {

// The strength that mark_intra_edges writes into both edge maps.
constexpr std::uint8_t kIntraEdgeStrength = 2;

// scanIdx of an intra block of 4 × 4 or 8 × 8 samples (H.265 7.4.9.11): vertical for
// modes 6..14, horizontal for 22..30, else diagonal.
ScanIdx intra_scan_idx(unsigned mode) {
  if (mode >= 6 && mode <= 14) return kScanVertical;
  if (mode >= 22 && mode <= 30) return kScanHorizontal;
  return kScanDiagonal;
}

template <typename Sample>
unsigned max_sample(const CodingMaps<Sample>& maps) {
  // 255 at 8 bits, 1023 at 10 bits.
  return (1u << maps.bit_depth) - 1;
}

// Decodes one residual block and adds it into the plane at (x, y).
template <typename Sample>
HevcStatus reconstruct_residual(CtuContext<Sample>& ctu, const ResidualRequest& request, Sample* plane,
                                std::size_t stride, std::uint32_t x, std::uint32_t y, bool dst) {
  // ctu.block is one buffer reused by every residual, so its contents hold only until the next
  // call.
  ResidualBlock& block = ctu.block;
  HEVC_TRY(decode_residual_coding(ctu.cabac, ctu.contexts, ctu.residual, request, block));
  // Transform-skipped and bypassed blocks are added as decoded, with no inverse transform.
  if (!block.transform_skip_flag && !block.cu_transquant_bypass_flag) {
    unsigned bit_depth = request.cIdx == 0 ? ctu.residual.bit_depth_luma : ctu.residual.bit_depth_chroma;
    inverse_transform_block(block, bit_depth, dst);
  }
  // The residual is added to whatever the plane already holds, so an intra block's prediction must
  // be written first.
  add_residual(plane + y * stride + x, stride, block.coefficients.data(), request.log2TrafoSize,
               max_sample(ctu.maps));
  return {};
}

// The Cb and Cr residuals of a transform unit whose chroma blocks sit at luma (x, y).
template <typename Sample>
HevcStatus decode_chroma_residuals(CtuContext<Sample>& ctu, const TransformTreeUnit& unit, std::uint32_t x,
                                   std::uint32_t y, unsigned log2_chroma_size, bool cbf_cb, bool cbf_cr) {
  CodingMaps<Sample>& maps = ctu.maps;
  const QpState& qp = maps.qp;
  // Only 4 × 4 intra chroma blocks use a mode-dependent scan; chroma mode 10, for instance, gives
  // the vertical scan.
  std::uint8_t scan_idx = unit.intra && log2_chroma_size == 2 ? intra_scan_idx(unit.chroma_mode) : kScanDiagonal;
  for (unsigned c_idx = 1; c_idx <= 2; ++c_idx) {
    if (!(c_idx == 1 ? cbf_cb : cbf_cr)) continue;
    // Each component's offset is the sum of its PPS, slice and coding-unit values.
    std::int32_t offsets = c_idx == 1
                               ? ctu.pps.pps_cb_qp_offset + ctu.slice.slice_cb_qp_offset + qp.CuQpOffsetCb
                               : ctu.pps.pps_cr_qp_offset + ctu.slice.slice_cr_qp_offset + qp.CuQpOffsetCr;
    ResidualRequest request;
    request.log2TrafoSize = static_cast<std::uint8_t>(log2_chroma_size);
    request.cIdx = static_cast<std::uint8_t>(c_idx);
    request.qp = chroma_qp(qp.qp_y_current, offsets, ctu.sps.BitDepthC);
    request.scanIdx = scan_idx;
    request.intra = unit.intra;
    request.cu_transquant_bypass_flag = unit.cu_transquant_bypass_flag;
    auto& plane = c_idx == 1 ? maps.cb_plane : maps.cr_plane;
    // Chroma planes are half size in both directions, so the luma position is halved; chroma never
    // uses the DST.
    HEVC_TRY(reconstruct_residual(ctu, request, plane.data(), maps.chroma_stride, x / 2, y / 2, false));
  }
  return {};
}

template <typename Sample>
HevcStatus decode_cu_qp_delta(CtuContext<Sample>& ctu, const TransformTreeUnit& unit) {
  QpState& qp = ctu.maps.qp;
  std::uint32_t magnitude = decode_cu_qp_delta_abs(ctu.cabac, ctu.contexts);
  // The sign bin is read only for a nonzero magnitude.
  bool negative = magnitude > 0 && ctu.cabac.decode_bypass();
  // The magnitude is below 2^9: the suffix has at most seven bins.
  auto delta = static_cast<std::int32_t>(magnitude);
  qp.IsCuQpDeltaCoded = true;
  qp.CuQpDeltaVal = negative ? -delta : delta;
  // An out-of-range delta ends decoding with an error before QpY is derived again.
  if (!cu_qp_delta_in_range(qp.CuQpDeltaVal, ctu.sps.BitDepthY)) return hevc_fail(kCuQpDeltaOutOfRange);
  // QpY is derived again now that the group's delta is known.
  derive_qp_y(ctu.maps, ctu.log2_min_cu_qp_delta_size, ctu.slice_qp_y, unit.x_cb, unit.y_cb);
  return {};
}

// cu_chroma_qp_offset_flag and _idx, read once per coding unit with chroma residuals.
template <typename Sample>
void decode_cu_chroma_qp_offset(CtuContext<Sample>& ctu) {
  QpState& qp = ctu.maps.qp;
  // Set before any bin is read, so the caller's IsCuChromaQpOffsetCoded check skips later reads
  // whatever the flag turns out to be.
  qp.IsCuChromaQpOffsetCoded = true;
  if (!ctu.cabac.decode_decision(ctu.contexts[ctx::kCuChromaQpOffsetFlag])) {
    qp.CuQpOffsetCb = 0;
    qp.CuQpOffsetCr = 0;
    return;
  }
  std::uint32_t index = 0;
  // The index is truncated unary, capped at chroma_qp_offset_list_len_minus1; with a cap of 2,
  // bins 1, 0 give index 1.
  while (index < Pps::chroma_qp_offset_list_len_minus1 &&
         ctu.cabac.decode_decision(ctu.contexts[ctx::kCuChromaQpOffsetIdx]))
    ++index;
  qp.CuQpOffsetCb = Pps::cb_qp_offset_list[index];
  qp.CuQpOffsetCr = Pps::cr_qp_offset_list[index];
}


template <typename Sample>
HevcStatus decode_transform_unit(CtuContext<Sample>& ctu, const TransformTreeUnit& unit, const TransformNode& node,
                                 bool cbf_cb, bool cbf_cr) {
  CodingMaps<Sample>& maps = ctu.maps;
  const unsigned log2_size = node.log2_size;
  // The intra mode map holds one entry per 4 × 4 luma block.
  const unsigned luma_mode = maps.intra_pred_mode[(node.y0 >> 2) * maps.block_stride + (node.x0 >> 2)];
  // The prediction goes into the plane before any residual is added to it.
  if (unit.intra) {
    HEVC_TRY(predict_luma_intra(maps, node.x0, node.y0, static_cast<int>(log2_size), luma_mode,
                                ctu.pps.constrained_intra_pred_flag, ctu.sps.strong_intra_smoothing_enabled_flag));
  }
  bool cbf_luma = true;
  // cbf_luma is read for intra units, nested nodes or units with a chroma flag; an inter root with
  // no chroma flags keeps the inferred 1. Depth 0 uses context kCbfLuma + 1, deeper nodes
  // kCbfLuma.
  if (unit.intra || node.depth != 0 || cbf_cb || cbf_cr)
    cbf_luma = ctu.cabac.decode_decision(ctu.contexts[ctx::kCbfLuma + (node.depth == 0 ? 1 : 0)]) != 0;
  // Records, per minimum transform block, whether this block's luma has coefficients.
  fill_map_square(maps.tb_flags, maps.width_in_min_tbs, maps.min_tb_log2, node.x0, node.y0, log2_size,
                  static_cast<std::uint8_t>(cbf_luma ? 1 : 0));

  // 4:2:0: the chroma of four 4 × 4 luma blocks is one 4 × 4 block at their parent's origin.
  const bool chroma_here = log2_size > 2 || node.blk_idx == 3;
  // A 4 × 4 luma node's chroma is a 4 × 4 block at the parent origin; a larger node's chroma sits
  // at the node itself at half the size, so 16 × 16 luma gives log2_chroma 3.
  const std::uint32_t chroma_x = log2_size > 2 ? node.x0 : node.x_base;
  const std::uint32_t chroma_y = log2_size > 2 ? node.y0 : node.y_base;
  const unsigned log2_chroma = log2_size > 2 ? log2_size - 1 : 2;
  const bool cbf_chroma = cbf_cb || cbf_cr;

  if (cbf_luma || cbf_chroma) {
    // The QP delta is read at most once per quantization group, at its first unit with any coded
    // flag, and before any residual, because the residuals take their QP from qp_y_current.
    if (ctu.pps.cu_qp_delta_enabled_flag && !maps.qp.IsCuQpDeltaCoded) HEVC_TRY(decode_cu_qp_delta(ctu, unit));
    if (ctu.slice.cu_chroma_qp_offset_enabled_flag && cbf_chroma && !unit.cu_transquant_bypass_flag &&
        !maps.qp.IsCuChromaQpOffsetCoded)
      decode_cu_chroma_qp_offset(ctu);
    if (cbf_luma) {
      ResidualRequest request;
      request.log2TrafoSize = static_cast<std::uint8_t>(log2_size);
      request.qp = maps.qp.qp_y_current;
      // The luma scan depends on the mode only for 4 × 4 and 8 × 8 intra blocks.
      request.scanIdx = unit.intra && log2_size <= 3 ? intra_scan_idx(luma_mode) : kScanDiagonal;
      request.intra = unit.intra;
      request.cu_transquant_bypass_flag = unit.cu_transquant_bypass_flag;
      HEVC_TRY(reconstruct_residual(ctu, request, maps.y_plane.data(), maps.luma_stride, node.x0, node.y0,
                                    unit.intra && log2_size == 2));
    }
  }
  // For four 4 × 4 luma blocks, chroma is predicted and reconstructed only with blk_idx 3, the
  // last sibling, after all four luma blocks.
  if (chroma_here && unit.intra) {
    HEVC_TRY(predict_chroma_intra(maps, chroma_x, chroma_y, static_cast<int>(log2_chroma), unit.chroma_mode,
                                  ctu.pps.constrained_intra_pred_flag));
  }
  if (chroma_here && cbf_chroma)
    HEVC_TRY(decode_chroma_residuals(ctu, unit, chroma_x, chroma_y, log2_chroma, cbf_cb, cbf_cr));
  // Intra units mark the edges of every transform block with strength 2; inter units go through
  // record_block_edges.
  if (unit.intra) {
    mark_intra_edges(maps, node.x0, node.y0, log2_size);
  } else {
    record_block_edges(maps, ctu.slice, node.x0, node.y0, log2_size);
  }
  return {};
}

}  // namespace

template <typename Sample>
void mark_intra_edges(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, unsigned log2_size) {
  // The number of 4 × 4 edge units along one side; log2_size 4 gives 4.
  const std::uint32_t blocks = (1u << log2_size) >> 2;
  const std::uint64_t first = (y0 >> 2) * maps.block_stride + (x0 >> 2);
  // The top edge is a run of entries in one row, skipped on the picture's top row.
  if (y0 > 0) std::fill_n(maps.horizontal_edges.begin() + first, blocks, kIntraEdgeStrength);
  if (x0 > 0) {
    // The left edge takes one entry per row, stepping by block_stride.
    for (std::uint32_t i = 0; i < blocks; ++i) maps.vertical_edges[first + i * maps.block_stride] = kIntraEdgeStrength;
  }
}

template <typename Sample>
HevcStatus decode_transform_tree(CtuContext<Sample>& ctu, const TransformTreeUnit& unit, const TransformNode& node) {
  const Sps& sps = ctu.sps;
  const unsigned log2_size = node.log2_size;
  // IntraSplitFlag forces the root to split into four.
  const bool forced_by_intra_split = unit.intra_split && node.depth == 0;
  bool split;
  // split_transform_flag is coded only when the size lies in (MinTb, MaxTb], the depth is below
  // MaxTrafoDepth and no split is forced; otherwise it is inferred.
  if (log2_size <= sps.MaxTbLog2SizeY && log2_size > sps.MinTbLog2SizeY && node.depth < unit.max_trafo_depth &&
      !forced_by_intra_split) {
    // The context follows the size: log2 5 takes offset 0, 4 takes 1, 3 takes 2.
    split = ctu.cabac.decode_decision(ctu.contexts[ctx::kSplitTransformFlag + 5 - log2_size]) != 0;
  } else {
    // Inferred as set for a node larger than the maximum transform size, for the intra-split root
    // and for the inter-split root, and clear otherwise.
    split = log2_size > sps.MaxTbLog2SizeY || forced_by_intra_split || (unit.inter_split && node.depth == 0);
  }

  bool cbf_cb = node.parent_cbf_cb;
  bool cbf_cr = node.parent_cbf_cr;
  // Chroma flags are coded only above 4 × 4 luma, because 4 × 4 nodes inherit the parent's flags.
  // A child reads a flag only when its parent's flag is set, while depth 0 always reads.
  if (log2_size > 2) {
    // Cb and Cr share one context per depth and are read in that order.
    std::uint8_t& context = ctu.contexts[ctx::kCbfChroma + node.depth];
    cbf_cb = (node.depth == 0 || node.parent_cbf_cb) && ctu.cabac.decode_decision(context);
    cbf_cr = (node.depth == 0 || node.parent_cbf_cr) && ctu.cabac.decode_decision(context);
  }
  if (!split) return decode_transform_unit(ctu, unit, node, cbf_cb, cbf_cr);

  const std::uint32_t half = 1u << (log2_size - 1);
  // Children are visited in z-order (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), and
  // each records this node's origin as its base.
  for (unsigned child = 0; child < 4; ++child) {
    TransformNode next;
    next.x0 = node.x0 + (child & 1) * half;
    next.y0 = node.y0 + (child >> 1) * half;
    next.x_base = node.x0;
    next.y_base = node.y0;
    next.log2_size = log2_size - 1;
    next.depth = node.depth + 1;
    next.blk_idx = child;
    next.parent_cbf_cb = cbf_cb;
    next.parent_cbf_cr = cbf_cr;
    HEVC_TRY(decode_transform_tree(ctu, unit, next));
  }
  return {};
}

template HevcStatus decode_transform_tree<std::uint8_t>(CtuContext<std::uint8_t>&, const TransformTreeUnit&,
                                                        const TransformNode&);
template HevcStatus decode_transform_tree<std::uint16_t>(CtuContext<std::uint16_t>&, const TransformTreeUnit&,
                                                         const TransformNode&);
template void mark_intra_edges<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t, unsigned);
template void mark_intra_edges<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t, unsigned);

}  // namespace quib::hevc
