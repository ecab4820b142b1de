/*
 * Derives motion vector predictors from neighbouring blocks and from the collocated picture, and
 * scales vectors by picture order count distance. neighbour_available joins the decoding-order
 * availability check with the stored prediction flags; merge candidate derivation uses it too.
 * AMVP searches a group of positions in two passes: an unscaled pass for a neighbour that already
 * points at the target picture, then, unless skipped, a scaled pass. amvp_candidates combines the
 * left and above groups, drops a duplicate and tops up with the temporal predictor.
 * temporal_mv_predictor reads the collocated picture's stored motion at the block's bottom-right,
 * then at its centre.
 */
#include "hevc_decoder/inter/motion_vector_prediction.h"

#include <algorithm>
#include <cstdlib>

#include "hevc_decoder/state/neighbour_availability.h"

namespace quib::hevc {
namespace {

// Clamps into int16 range, so 40000 becomes 32767.
std::int16_t saturate16(std::int64_t value) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

// The corner positions A0 and A1 (left) and B0, B1 and B2 (above) of a prediction block.
std::array<LumaPosition, 2> left_positions(const PuRect& pu) {
  const std::int64_t x = pu.x;
  const std::int64_t y = pu.y;
  return {{{x - 1, y + pu.height}, {x - 1, y + pu.height - 1}}};
}

// The above group is ordered B0, B1, B2; the same block gives (24, 7), (23, 7), (15, 7).
std::array<LumaPosition, 3> above_positions(const PuRect& pu) {
  const std::int64_t x = pu.x;
  const std::int64_t y = pu.y;
  return {{{x + pu.width, y - 1}, {x + pu.width - 1, y - 1}, {x - 1, y - 1}}};
}

// The neighbour's vector of list `from` when its reference picture is the target's.
std::optional<MotionVector> same_picture_mv(const BlockMotion& motion, const SliceContext& slice, unsigned from,
                                            std::optional<std::int32_t> target_poc) {
  // A missing target POC or an unused list yields none. The vector is returned unscaled only when
  // both indices resolve to the same POC.
  if (!uses_list(motion, from) || !target_poc) return std::nullopt;
  auto poc = ref_poc(slice_ref_pocs(slice, from), list_ref_idx(motion, from));
  if (!poc || *poc != *target_poc) return std::nullopt;
  return list_mv(motion, from);
}

// True when no reference picture in either list follows the current picture in POC order; empty
// lists count as true.
bool no_backward_prediction(const SliceContext& slice) {
  auto not_after = [&](std::int32_t poc) { return poc <= slice.poc; };
  return std::ranges::all_of(slice.ref_pocs_l0, not_after) && std::ranges::all_of(slice.ref_pocs_l1, not_after);
}

// The collocated picture's block holding the luma position, snapped to its 16 × 16 grid;
// none outside its motion field.
const BlockMotion* collocated_block(const DecodedPicture& collocated, std::uint32_t x, std::uint32_t y) {
  // Coordinates are first rounded down to multiples of 16, then divided into motion-field units.
  // With block_log2 2 and motion_stride 30, (37, 21) becomes (32, 16), i.e. column 8 and row 4,
  // giving index 4 × 30 + 8 = 128.
  const std::uint64_t index = (std::uint64_t((y >> 4) << 4) >> collocated.block_log2) * collocated.motion_stride +
                              (std::uint64_t((x >> 4) << 4) >> collocated.block_log2);
  if (index >= collocated.motion.size()) return nullptr;
  return &collocated.motion[index];
}

}  // namespace

template <typename Sample>
bool neighbour_available(const CodingMaps<Sample>& maps, std::uint32_t x_cur, std::uint32_t y_cur, LumaPosition n) {
  // A neighbour with pred_flags 0 counts as unavailable even when it precedes the block. The
  // motion lookup runs only after the position check passes.
  if (!preceding_neighbour_available(maps, x_cur, y_cur, n.x, n.y)) return false;
  return motion_at(maps, static_cast<std::uint32_t>(n.x), static_cast<std::uint32_t>(n.y)).pred_flags != 0;
}

// td must be non-zero; both callers here return the vector unscaled when it would be 0. Example
// with td 2 and tb 1: tx = 16385 / 2 = 8192 and factor = (8192 + 32) >> 6 = 128. Then 10 becomes
// (1280 + 127) >> 8 = 5, and −10 becomes (−1280 + 128) >> 8 = −5.
MotionVector scale_motion_vector(MotionVector mv, std::int32_t td, std::int32_t tb) {
  td = std::clamp(td, -128, 127);
  tb = std::clamp(tb, -128, 127);
  const std::int32_t tx = (16384 + (std::abs(td) >> 1)) / td;
  const std::int32_t factor = std::clamp((tb * tx + 32) >> 6, -4096, 4095);
  MotionVector scaled;
  for (unsigned c = 0; c < 2; ++c) {
    const std::int32_t product = factor * mv[c];
    scaled[c] = saturate16((product + 127 + (product < 0 ? 1 : 0)) >> 8);
  }
  return scaled;
}

std::optional<MotionVector> collocated_mv(const BlockMotion& col, unsigned ref_idx, unsigned list,
                                          const DecodedPicture& collocated, const SliceContext& slice) {
  const auto target_poc = ref_poc(slice_ref_pocs(slice, list), ref_idx);
  if (!target_poc || col.pred_flags == 0) return std::nullopt;
  unsigned source;
  // A uni-predicted collocated block uses its only list. A bi-predicted one uses list X when no
  // reference follows the current picture; otherwise it uses list 1 when collocated_from_l0_flag
  // is set and list 0 when it is clear.
  if (col.pred_flags == 1) {
    source = 0;
  } else if (col.pred_flags == 2) {
    source = 1;
  } else {
    source = no_backward_prediction(slice) ? list : (slice.collocated_from_l0_flag ? 1 : 0);
  }
  // The collocated block's reference index is resolved in the collocated picture's own POC lists,
  // not in the current slice's.
  const auto col_ref_poc = ref_poc(source == 0 ? collocated.ref_poc_list0 : collocated.ref_poc_list1,
                                   list_ref_idx(col, source));
  if (!col_ref_poc) return std::nullopt;
  const std::int32_t col_poc_diff = collocated.poc - *col_ref_poc;
  const std::int32_t curr_poc_diff = slice.poc - *target_poc;
  const MotionVector& mv = list_mv(col, source);
  // Equal distances need no scaling, and a zero collocated distance would divide by zero in
  // scale_motion_vector.
  if (col_poc_diff == 0 || col_poc_diff == curr_poc_diff) return mv;
  return scale_motion_vector(mv, col_poc_diff, curr_poc_diff);
}

template <typename Sample>
std::optional<MotionVector> temporal_mv_predictor(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                  const PuRect& pu, unsigned ref_idx, unsigned list) {
  // No collocated picture, or one with no stored motion, gives no temporal predictor.
  if (!slice.collocated || slice.collocated->motion.empty()) return std::nullopt;
  const DecodedPicture& collocated = *slice.collocated;
  const std::uint32_t x_br = pu.x + pu.width;
  const std::uint32_t y_br = pu.y + pu.height;
  // Bottom-right is tried only within the CTB row of the block's top edge and inside the picture.
  // With 64-sample CTBs, a block at y 48 with height 16 has y_br 64 in the next row, so only the
  // centre is tried.
  if ((pu.y >> maps.ctb_log2_size) == (y_br >> maps.ctb_log2_size) && y_br < maps.height && x_br < maps.width) {
    if (const BlockMotion* block = collocated_block(collocated, x_br, y_br)) {
      if (auto mv = collocated_mv(*block, ref_idx, list, collocated, slice)) return mv;
    }
  }
  // The centre is the fallback both when bottom-right is skipped and when its block yields no
  // vector.
  const BlockMotion* centre = collocated_block(collocated, pu.x + (pu.width >> 1), pu.y + (pu.height >> 1));
  if (!centre) return std::nullopt;
  return collocated_mv(*centre, ref_idx, list, collocated, slice);
}

template <typename Sample>
std::optional<MotionVector> scaled_neighbour_mv(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                LumaPosition n, unsigned neighbour_list, unsigned list,
                                                unsigned ref_idx) {
  const BlockMotion& motion = motion_at(maps, static_cast<std::uint32_t>(n.x), static_cast<std::uint32_t>(n.y));
  if (!uses_list(motion, neighbour_list)) return std::nullopt;
  // The index is read as unsigned: a negative one lies outside every list.
  const auto index = static_cast<std::uint8_t>(list_ref_idx(motion, neighbour_list));
  const auto neighbour_poc = ref_poc(slice_ref_pocs(slice, neighbour_list), index);
  const auto target_poc = ref_poc(slice_ref_pocs(slice, list), ref_idx);
  if (!neighbour_poc || !target_poc) return std::nullopt;
  const MotionVector& mv = list_mv(motion, neighbour_list);
  // A neighbour pointing at the target picture needs no scaling. One whose reference has the
  // current POC would give td 0, so its vector is returned as is.
  if (*neighbour_poc == *target_poc || slice.poc == *neighbour_poc) return mv;
  return scale_motion_vector(mv, slice.poc - *neighbour_poc, slice.poc - *target_poc);
}

namespace {

// The scaled pass: the first available position whose list-X, else list-Y, vector
// can be scaled to ref_idx of list X.
template <typename Sample>
std::optional<MotionVector> scaled_amvp_candidate(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                  std::uint32_t x_cur, std::uint32_t y_cur,
                                                  std::span<const LumaPosition> positions, unsigned list,
                                                  unsigned ref_idx) {
  // At each available position the neighbour's list X is tried before its list Y.
  for (const LumaPosition& n : positions) {
    if (!neighbour_available(maps, x_cur, y_cur, n)) continue;
    if (auto mv = scaled_neighbour_mv(maps, slice, n, list, list, ref_idx)) return mv;
    if (auto mv = scaled_neighbour_mv(maps, slice, n, 1 - list, list, ref_idx)) return mv;
  }
  return std::nullopt;
}

}  // namespace

template <typename Sample>
std::optional<MotionVector> spatial_amvp_candidate(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                   std::uint32_t x_cur, std::uint32_t y_cur,
                                                   std::span<const LumaPosition> positions, unsigned list,
                                                   unsigned ref_idx, bool skip_scaled_pass) {
  // The unscaled pass covers every position first. Only when none matches does the scaled pass
  // start again from the first position.
  const auto target_poc = ref_poc(slice_ref_pocs(slice, list), ref_idx);
  for (const LumaPosition& n : positions) {
    if (!neighbour_available(maps, x_cur, y_cur, n)) continue;
    const BlockMotion& motion = motion_at(maps, static_cast<std::uint32_t>(n.x), static_cast<std::uint32_t>(n.y));
    if (auto mv = same_picture_mv(motion, slice, list, target_poc)) return mv;
    if (auto mv = same_picture_mv(motion, slice, 1 - list, target_poc)) return mv;
  }
  if (skip_scaled_pass) return std::nullopt;
  return scaled_amvp_candidate(maps, slice, x_cur, y_cur, positions, list, ref_idx);
}

template <typename Sample>
std::array<MotionVector, 2> amvp_candidates(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                            const PuRect& pu, unsigned ref_idx, unsigned list) {
  const auto left = left_positions(pu);
  const auto above = above_positions(pu);
  // is_scaled is true when either left position is available; then the above group skips its
  // scaled pass.
  const bool is_scaled = std::ranges::any_of(left, [&](const LumaPosition& n) {
    return neighbour_available(maps, pu.x, pu.y, n);
  });
  auto a = spatial_amvp_candidate<Sample>(maps, slice, pu.x, pu.y, left, list, ref_idx, false);
  auto b = spatial_amvp_candidate<Sample>(maps, slice, pu.x, pu.y, above, list, ref_idx, is_scaled);
  // With no left neighbour available a is empty. An above vector therefore moves into slot A, and
  // B is searched again with the scaled pass only.
  if (!is_scaled && b) {
    a = b;
    b = scaled_amvp_candidate<Sample>(maps, slice, pu.x, pu.y, above, list, ref_idx);
  }
  // Unfilled slots stay as value-initialised MotionVector{}; the local count is not returned.
  std::array<MotionVector, 2> candidates{};
  unsigned count = 0;
  if (a) candidates[count++] = *a;
  // Only A and B are compared; the temporal vector is added without pruning.
  if (b && !(a && *a == *b)) candidates[count++] = *b;
  if (count < 2 && slice.slice_temporal_mvp_enabled_flag) {
    if (auto temporal = temporal_mv_predictor(maps, slice, pu, ref_idx, list)) candidates[count++] = *temporal;
  }
  return candidates;
}

// Explicit instantiations of the templated predictors for both sample widths.
#define QUIB_INSTANTIATE(Sample)                                                                                   \
  template bool neighbour_available<Sample>(const CodingMaps<Sample>&, std::uint32_t, std::uint32_t, LumaPosition); \
  template std::optional<MotionVector> temporal_mv_predictor<Sample>(const CodingMaps<Sample>&, const SliceContext&, \
                                                                     const PuRect&, unsigned, unsigned);            \
  template std::optional<MotionVector> scaled_neighbour_mv<Sample>(const CodingMaps<Sample>&, const SliceContext&,   \
                                                                   LumaPosition, unsigned, unsigned, unsigned);     \
  template std::optional<MotionVector> spatial_amvp_candidate<Sample>(                                             \
      const CodingMaps<Sample>&, const SliceContext&, std::uint32_t, std::uint32_t, std::span<const LumaPosition>, \
      unsigned, unsigned, bool);                                                                                   \
  template std::array<MotionVector, 2> amvp_candidates<Sample>(const CodingMaps<Sample>&, const SliceContext&,      \
                                                               const PuRect&, unsigned, unsigned);
QUIB_INSTANTIATE(std::uint8_t)
QUIB_INSTANTIATE(std::uint16_t)
#undef QUIB_INSTANTIATE

}  // namespace quib::hevc
