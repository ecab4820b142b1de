/*
 * Turns the prediction_unit syntax of an inter coding unit into block motion. partition_rects
 * splits the coding block into prediction blocks. For one such block, decode_prediction_unit
 * either takes a merge candidate or decodes a reference index, a vector difference and a predictor
 * flag for each list used. It then writes the result over the block's 4 × 4 entries of the motion
 * field. Merge and vector predictors receive that field through ctu.maps, and the store is what
 * makes a block's motion visible to blocks decoded after it.
 */
#include "hevc_decoder/inter/prediction_unit.h"

#include <algorithm>

#include "hevc_decoder/inter/merge_candidates.h"
#include "hevc_decoder/inter/mvd_coding.h"
#include "hevc_decoder/slice/slice_header.h"

namespace quib::hevc {
namespace {

enum InterPredIdc : std::uint8_t { kPredL0 = 0, kPredL1 = 1, kPredBi = 2 };

// A truncated unary index below `count` whose first `context_bins` bins use the
// consecutive contexts from `first_context`, the rest bypass bins.
unsigned decode_truncated_index(CabacDecoder& cabac, ContextSet& contexts, std::size_t first_context,
                                unsigned context_bins, std::uint32_t count) {
  unsigned index = 0;
  // The loop stops at count − 1 without a terminating bin, so count 1 reads no bin and yields 0.
  // E.g. with count 3, bins 1, 1 give index 2.
  while (index + 1 < count) {
    const bool one = index < context_bins ? cabac.decode_decision(contexts[first_context + index]) != 0
                                          : cabac.decode_bypass() != 0;
    if (!one) break;
    ++index;
  }
  return index;
}

InterPredIdc decode_inter_pred_idc(CabacDecoder& cabac, ContextSet& contexts, const PuRect& pu, unsigned ct_depth) {
  // Bi-prediction is only possible when width + height is not 12, which rules out 8×4 and 4×8
  // blocks. Its bin's context depends on coding-tree depth, while the list-0/list-1 bin always
  // uses the context at offset 4.
  if (pu.width + pu.height != 12 && cabac.decode_decision(contexts[ctx::kInterPredIdc + ct_depth])) return kPredBi;
  return cabac.decode_decision(contexts[ctx::kInterPredIdc + 4]) ? kPredL1 : kPredL0;
}

std::int16_t saturating_sum(std::int16_t a, std::int16_t b) {
  // Adds in 32 bits and clamps to the int16 range, so 32000 + 1000 gives 32767 rather than
  // wrapping.
  return static_cast<std::int16_t>(std::clamp(std::int32_t(a) + std::int32_t(b), -32768, 32767));
}

// ref_idx_lX, MvdLX and mvp_lX_flag of one list, then its vector from the predictors.
template <typename Sample>
void decode_list_motion(CtuContext<Sample>& ctu, const PuRect& pu, unsigned list, bool zero_mvd,
                        BlockMotion& motion) {
  const std::uint32_t active = list == 0 ? ctu.slice.num_ref_idx_l0_active : ctu.slice.num_ref_idx_l1_active;
  // ref_idx has two context-coded bins followed by bypass bins, bounded below the active count.
  // With one active reference no bin is read and ref_idx is 0.
  const unsigned ref_idx = decode_truncated_index(ctu.cabac, ctu.contexts, ctx::kRefIdx, 2, active);
  // The caller sets zero_mvd for list 1 of a bi-predicted block when mvd_l1_zero_flag is on; then
  // no mvd_coding is parsed and the difference is (0, 0).
  const MotionVector mvd = zero_mvd ? MotionVector{} : decode_mvd_coding(ctu.cabac, ctu.contexts);
  const unsigned mvp_flag = ctu.cabac.decode_decision(ctu.contexts[ctx::kMvpFlag]);
  // mvp_flag, 0 or 1, picks one of the two predictors. The predictor list depends on ref_idx and
  // list, so ref_idx must already be known.
  const MotionVector mvp = amvp_candidates(ctu.maps, ctu.slice, pu, ref_idx, list)[mvp_flag];
  const MotionVector mv{saturating_sum(mvp[0], mvd[0]), saturating_sum(mvp[1], mvd[1])};
  (list == 0 ? motion.mv_l0 : motion.mv_l1) = mv;
  (list == 0 ? motion.ref_idx_l0 : motion.ref_idx_l1) = static_cast<std::int8_t>(ref_idx);
  // Each call ORs in only its own list's bit. A nonzero pred_flags is what neighbour and
  // constrained-intra checks treat as inter.
  motion.pred_flags |= static_cast<std::uint8_t>(1u << list);
}

template <typename Sample>
void store_motion(CodingMaps<Sample>& maps, const PuRect& pu, const BlockMotion& motion) {
  // A dimension under 4 samples still covers one motion entry. E.g. an 8×4 block at (8, 4) fills 2
  // entries of motion row 1, starting at column 2.
  const std::uint32_t columns = std::max(1u, pu.width >> 2);
  const std::uint32_t rows = std::max(1u, pu.height >> 2);
  for (std::uint32_t j = 0; j < rows; ++j) {
    auto row = maps.motion.begin() + static_cast<std::ptrdiff_t>(((pu.y >> 2) + j) * maps.block_stride + (pu.x >> 2));
    std::fill_n(row, columns, motion);
  }
}

}  // namespace

// Offsets are relative to the coding block. E.g. on a 32 block, 2NxnU gives 32×8 on top and 32×24
// below, and nRx2N gives 24×32 then 8×32. A part_mode outside the cases leaves count at 0.
PartitionRects partition_rects(PartMode part_mode, std::uint32_t x_cb, std::uint32_t y_cb, std::uint32_t size) {
  const std::uint32_t half = size / 2;
  const std::uint32_t quarter = size / 4;
  const std::uint32_t three_quarters = (3 * size) >> 2;
  PartitionRects parts;
  auto add = [&](std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    parts.rects[parts.count++] = PuRect{x_cb + x, y_cb + y, width, height};
  };
  switch (part_mode) {
    case kPart2Nx2N:
      add(0, 0, size, size);
      break;
    case kPartNxN:
      add(0, 0, half, half);
      add(half, 0, half, half);
      add(0, half, half, half);
      add(half, half, half, half);
      break;
    case kPart2NxN:
      add(0, 0, size, half);
      add(0, half, size, half);
      break;
    case kPartNx2N:
      add(0, 0, half, size);
      add(half, 0, half, size);
      break;
    case kPart2NxnU:
      add(0, 0, size, quarter);
      add(0, quarter, size, size - quarter);
      break;
    case kPart2NxnD:
      add(0, 0, size, three_quarters);
      add(0, three_quarters, size, size - three_quarters);
      break;
    case kPartnLx2N:
      add(0, 0, quarter, size);
      add(quarter, 0, size - quarter, size);
      break;
    case kPartnRx2N:
      add(0, 0, three_quarters, size);
      add(three_quarters, 0, size - three_quarters, size);
      break;
  }
  return parts;
}

template <typename Sample>
bool decode_prediction_unit(CtuContext<Sample>& ctu, const PuRect& pu, const PredictionUnitPlace& place) {
  CabacDecoder& cabac = ctu.cabac;
  const SliceContext& slice = ctu.slice;
  // A skipped coding unit always merges and reads no merge_flag.
  const bool merge = place.skip || cabac.decode_decision(ctu.contexts[ctx::kMergeFlag]);
  BlockMotion motion;
  if (merge) {
    const unsigned merge_idx =
        decode_truncated_index(cabac, ctu.contexts, ctx::kMergeIdx, 1, std::max(slice.max_num_merge_cand, 1u));
    motion = merge_motion(ctu.maps, slice, MergeRequest{pu, place.log2_cb_size, place.part_mode, place.part_idx},
                          merge_idx);
  } else {
    const InterPredIdc idc =
        slice.slice_type == kSliceB ? decode_inter_pred_idc(cabac, ctu.contexts, pu, place.ct_depth) : kPredL0;
    // Bi-prediction decodes list 0 before list 1 into the same BlockMotion, matching the syntax
    // order of their bins.
    if (idc != kPredL1) decode_list_motion(ctu, pu, 0, false, motion);
    if (idc != kPredL0) decode_list_motion(ctu, pu, 1, idc == kPredBi && slice.mvd_l1_zero_flag, motion);
  }
  // Merged motion is stored as well, so later neighbours and constrained-intra checks see this
  // block as inter.
  store_motion(ctu.maps, pu, motion);
  return merge;
}

template bool decode_prediction_unit<std::uint8_t>(CtuContext<std::uint8_t>&, const PuRect&,
                                                   const PredictionUnitPlace&);
template bool decode_prediction_unit<std::uint16_t>(CtuContext<std::uint16_t>&, const PuRect&,
                                                    const PredictionUnitPlace&);

}  // namespace quib::hevc
