/*
 * Decodes the body of an inter coding unit and leaves its prediction in the sample planes. A
 * skipped unit takes one prediction unit covering the whole block, motion-compensates it and
 * records its edges. Otherwise the partition mode is read and every partition's motion is decoded
 * before predict_inter_cu forms the prediction. A unit without residual then records its edges;
 * otherwise decoding passes to a transform tree rooted at the coding block.
 */
#include "hevc_decoder/coding_tree/inter_coding_unit.h"

#include "hevc_decoder/coding_tree/coding_unit.h"
#include "hevc_decoder/filters/motion_edges.h"
#include "hevc_decoder/inter/motion_compensation.h"
#include "hevc_decoder/inter/prediction_unit.h"
#include "hevc_decoder/state/map_fill.h"
#include "hevc_decoder/transform_tree/transform_tree.h"

namespace quib::hevc {

template <typename Sample>
HevcStatus decode_inter_coding_unit(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0,
                                    unsigned log2_cb_size, unsigned ct_depth, bool skip,
                                    bool cu_transquant_bypass_flag) {
  CodingMaps<Sample>& maps = ctu.maps;
  const Sps& sps = ctu.sps;
  const std::uint32_t size = 1u << log2_cb_size;
  // Marks the unit as DC in the intra mode map, which luma_mode_candidates reads for neighbours,
  // so a later intra unit beside this one gets DC as its candidate.
  fill_map_square(maps.intra_pred_mode, maps.block_stride, 2, x0, y0, log2_cb_size, kIntraDc);

  PredictionUnitPlace place;
  place.log2_cb_size = log2_cb_size;
  place.ct_depth = ct_depth;
  place.skip = skip;
  if (skip) {
    const PuRect whole{x0, y0, size, size};
    decode_prediction_unit(ctu, whole, place);
    HEVC_TRY(motion_compensate(maps, ctu.slice, whole));
    record_block_edges(maps, ctu.slice, x0, y0, log2_cb_size);
    return {};
  }

  place.part_mode =
      decode_part_mode(ctu.cabac, ctu.contexts, sps.amp_enabled_flag, sps.MinCbLog2SizeY, log2_cb_size, true);
  const PartitionRects parts = partition_rects(place.part_mode, x0, y0, size);
  bool first_merged = false;
  for (unsigned i = 0; i < parts.count; ++i) {
    place.part_idx = i;
    const bool merged = decode_prediction_unit(ctu, parts.rects[i], place);
    if (i == 0) first_merged = merged;
  }
  HEVC_TRY(predict_inter_cu(maps, ctu.slice, x0, y0, size, place.part_mode));

  // A merged 2Nx2N unit reads no rqt_root_cbf and always has a residual. The || short-circuits, so
  // the bin is read only in the other cases; swapping the operands would consume a bin out of
  // order.
  const bool residual = (place.part_mode == kPart2Nx2N && first_merged) ||
                        ctu.cabac.decode_decision(ctu.contexts[ctx::kRqtRootCbf]) != 0;
  if (!residual) {
    record_block_edges(maps, ctu.slice, x0, y0, log2_cb_size);
    return {};
  }
  TransformTreeUnit unit;
  unit.x_cb = x0;
  unit.y_cb = y0;
  unit.max_trafo_depth = sps.max_transform_hierarchy_depth_inter;
  unit.inter_split = sps.max_transform_hierarchy_depth_inter == 0 && place.part_mode != kPart2Nx2N;
  unit.intra = false;
  unit.cu_transquant_bypass_flag = cu_transquant_bypass_flag;
  TransformNode root;
  root.x0 = root.x_base = x0;
  root.y0 = root.y_base = y0;
  root.log2_size = log2_cb_size;
  return decode_transform_tree(ctu, unit, root);
}

template HevcStatus decode_inter_coding_unit<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                           unsigned, unsigned, bool, bool);
template HevcStatus decode_inter_coding_unit<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                            unsigned, unsigned, bool, bool);

}  // namespace quib::hevc
