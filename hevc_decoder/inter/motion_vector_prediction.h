#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/slice_context.h"

namespace quib::hevc {

// A motion vector in quarter luma samples: horizontal, then vertical.
using MotionVector = std::array<std::int16_t, 2>;

// A prediction block: its luma corner and size.
struct PuRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A neighbouring luma position; may lie left of or above the picture.
struct LumaPosition {
  std::int64_t x = 0;
  std::int64_t y = 0;
};

inline const MotionVector& list_mv(const BlockMotion& motion, unsigned list) {
  return list == 0 ? motion.mv_l0 : motion.mv_l1;
}

inline std::int8_t list_ref_idx(const BlockMotion& motion, unsigned list) {
  return list == 0 ? motion.ref_idx_l0 : motion.ref_idx_l1;
}

inline bool uses_list(const BlockMotion& motion, unsigned list) { return (motion.pred_flags >> list) & 1; }

// The POC of entry `index` of a reference POC list; none outside the list.
inline std::optional<std::int32_t> ref_poc(std::span<const std::int32_t> pocs, std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(pocs.size())) return std::nullopt;
  return pocs[static_cast<std::size_t>(index)];
}

inline std::span<const std::int32_t> slice_ref_pocs(const SliceContext& slice, unsigned list) {
  return list == 0 ? slice.ref_pocs_l0 : slice.ref_pocs_l1;
}

template <typename Sample>
const BlockMotion& motion_at(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  return maps.motion[(y >> 2) * maps.block_stride + (x >> 2)];
}

// Whether the block holding (x_n, y_n) carries motion usable by the prediction block
// whose corner is (x_cur, y_cur): inside the picture, in the same slice and tile, and
// decoded as an inter block. The motion field starts zeroed and only decoded inter
// blocks write it, so blocks not decoded yet and intra blocks are both unavailable.
template <typename Sample>
bool neighbour_available(const CodingMaps<Sample>& maps, std::uint32_t x_cur, std::uint32_t y_cur, LumaPosition n);

// A vector scaled by the ratio of two POC distances tb / td (td nonzero).
MotionVector scale_motion_vector(MotionVector mv, std::int32_t td, std::int32_t tb);

// The vector a collocated block gives for ref_idx of list X, scaled to the current POC
// distance; none when it is intra or its reference is unknown.
std::optional<MotionVector> collocated_mv(const BlockMotion& col, unsigned ref_idx, unsigned list,
                                          const DecodedPicture& collocated, const SliceContext& slice);

// The temporal predictor: the collocated picture's block below and right of the
// prediction block, else the one at its centre.
template <typename Sample>
std::optional<MotionVector> temporal_mv_predictor(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                  const PuRect& pu, unsigned ref_idx, unsigned list);

// The list-N vector of the neighbour at `n`, scaled from its reference picture's
// distance to the distance of ref_idx in list X.
template <typename Sample>
std::optional<MotionVector> scaled_neighbour_mv(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                LumaPosition n, unsigned neighbour_list, unsigned list,
                                                unsigned ref_idx);

// The first neighbour at `positions` referring to the same picture as ref_idx of list
// X; failing that, unless `skip_scaled_pass`, the first one's scaled vector.
template <typename Sample>
std::optional<MotionVector> spatial_amvp_candidate(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                                   std::uint32_t x_cur, std::uint32_t y_cur,
                                                   std::span<const LumaPosition> positions, unsigned list,
                                                   unsigned ref_idx, bool skip_scaled_pass);

// mvpListLX: the two vector predictors of ref_idx in list X, (0, 0) where none is found.
template <typename Sample>
std::array<MotionVector, 2> amvp_candidates(const CodingMaps<Sample>& maps, const SliceContext& slice,
                                            const PuRect& pu, unsigned ref_idx, unsigned list);

}  // namespace quib::hevc
