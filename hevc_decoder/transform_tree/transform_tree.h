#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/state/ctu_context.h"

namespace quib::hevc {

// The coding unit that a transform tree reconstructs.
struct TransformTreeUnit {
  std::uint32_t x_cb = 0;
  std::uint32_t y_cb = 0;
  unsigned max_trafo_depth = 0;  // MaxTrafoDepth
  bool intra_split = false;      // IntraSplitFlag
  bool inter_split = false;      // interSplitFlag of the root node
  bool intra = true;
  bool cu_transquant_bypass_flag = false;
  unsigned chroma_mode = 0;  // IntraPredModeC
};

// One node of the tree: its luma origin, the origin of its parent (xBase, yBase), size,
// depth, index among its siblings and the parent's chroma coded-block flags.
struct TransformNode {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x_base = 0;
  std::uint32_t y_base = 0;
  unsigned log2_size = 2;
  unsigned depth = 0;
  unsigned blk_idx = 0;
  bool parent_cbf_cb = false;
  bool parent_cbf_cr = false;
};

// transform_tree() and transform_unit() (H.265 7.3.8.8, 7.3.8.10) of one coding unit
// with the reconstruction of every transform unit: intra prediction, coded-block flags,
// the QP delta, residuals, inverse transforms and the clipped sums, and the intra edges
// that deblocking reads.
template <typename Sample>
HevcStatus decode_transform_tree(CtuContext<Sample>& ctu, const TransformTreeUnit& unit, const TransformNode& node);

// Marks the left and top edges of the block at (x0, y0) with boundary strength 2, the
// picture's own edges excepted.
template <typename Sample>
void mark_intra_edges(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, unsigned log2_size);

extern template HevcStatus decode_transform_tree<std::uint8_t>(CtuContext<std::uint8_t>&, const TransformTreeUnit&,
                                                               const TransformNode&);
extern template HevcStatus decode_transform_tree<std::uint16_t>(CtuContext<std::uint16_t>&, const TransformTreeUnit&,
                                                                const TransformNode&);
extern template void mark_intra_edges<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                    unsigned);
extern template void mark_intra_edges<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                     unsigned);

}  // namespace quib::hevc
