#pragma once

#include <cstdint>
#include <span>

#include "hevc_decoder/state/block_motion.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/slice_context.h"

namespace quib::hevc {

// The POCs of the two reference picture lists a block's indices refer to.
struct RefPocLists {
  std::span<const std::int32_t> l0;
  std::span<const std::int32_t> l1;
};

// Whether the edge between two inter blocks gets boundary strength 1 rather than 0:
// they predict from different pictures, a different number of them, or with vectors a
// whole luma sample or more apart. Q is the block after the edge, P the one before it.
bool motion_boundary_strength(const BlockMotion& q, const RefPocLists& q_pocs, const BlockMotion& p,
                              const RefPocLists& p_pocs);

// Records the boundary strengths of an inter block's top and left edges on the 8 × 8
// grid (2 beside an intra block, 1 beside coded luma coefficients or different motion)
// and of its inner edges (motion only). Called once the block's motion is stored.
template <typename Sample>
void record_block_edges(CodingMaps<Sample>& maps, const SliceContext& slice, std::uint32_t x0, std::uint32_t y0,
                        unsigned log2_size);

extern template void record_block_edges<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&, std::uint32_t,
                                                      std::uint32_t, unsigned);
extern template void record_block_edges<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&,
                                                       std::uint32_t, std::uint32_t, unsigned);

}  // namespace quib::hevc
