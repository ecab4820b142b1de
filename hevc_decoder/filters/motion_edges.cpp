/*
 * Derives the deblocking boundary strength of each 4-sample segment of an inter block's edges and
 * stores it in the maps' horizontal and vertical edge arrays, one entry per 4 × 4 block.
 * record_block_edges walks the top and left borders that fall on the 8-sample grid through
 * border_strength, which gives 2 beside an intra block, 1 beside coded coefficients and otherwise
 * asks the motion comparison. Inner edges on the same grid use the motion comparison alone.
 * motion_boundary_strength compares prediction flags, the POCs that picture_of looks up and vector
 * distances from far_apart, and hands bi-predicted pairs to bi_predicted_strength. The block's
 * motion and that of its upper and left neighbours must already be stored.
 */
#include "hevc_decoder/filters/motion_edges.h"

#include <algorithm>
#include <cstdlib>

namespace quib::hevc {
namespace {

// Strength given when either side of a border has no prediction flags set.
constexpr std::uint8_t kIntraStrength = 2;
// A component difference of 4 or more quarter samples, one whole luma sample, counts as apart.
constexpr std::int32_t kFarApart = 4;  // quarter luma samples
// Two indices that both fall outside their lists give this same value and so compare equal.
constexpr std::int32_t kUnknownPicture = -1;

// The POC a block's reference index of one list names; -1 outside the list.
std::int32_t picture_of(const BlockMotion& block, const RefPocLists& pocs, unsigned list) {
  const std::span<const std::int32_t> list_pocs = list == 0 ? pocs.l0 : pocs.l1;
  const std::int32_t index = list == 0 ? block.ref_idx_l0 : block.ref_idx_l1;
  // A negative index, as in a list the block does not use, or one past the list's end yields
  // kUnknownPicture instead of reading out of range.
  if (index < 0 || static_cast<std::size_t>(index) >= list_pocs.size()) return kUnknownPicture;
  return list_pocs[static_cast<std::size_t>(index)];
}

// The int16 components are promoted to int before subtracting, so the difference cannot wrap; e.g.
// (5, 0) against (1, 0) differs by 4 and is apart.
bool far_apart(const std::array<std::int16_t, 2>& a, const std::array<std::int16_t, 2>& b) {
  return std::abs(a[0] - b[0]) >= kFarApart || std::abs(a[1] - b[1]) >= kFarApart;
}

bool bi_predicted_strength(const BlockMotion& q, const RefPocLists& q_pocs, const BlockMotion& p,
                           const RefPocLists& p_pocs) {
  const std::int32_t a0 = picture_of(q, q_pocs, 0);
  const std::int32_t a1 = picture_of(q, q_pocs, 1);
  const std::int32_t b0 = picture_of(p, p_pocs, 0);
  const std::int32_t b1 = picture_of(p, p_pocs, 1);
  const bool straight = far_apart(p.mv_l0, q.mv_l0) || far_apart(p.mv_l1, q.mv_l1);
  const bool crossed = far_apart(p.mv_l1, q.mv_l0) || far_apart(p.mv_l0, q.mv_l1);
  // When all four references are one picture the vectors can be paired either way, so strength 1
  // needs both pairings to differ.
  if (a0 == a1 && a0 == b0 && a0 == b1) return straight && crossed;
  // Same pictures in the same lists: list 0 vectors are compared together and list 1 vectors
  // together.
  if (a0 == b0 && a1 == b1) return straight;
  // Pictures swapped between the lists: each vector is compared with the other block's vector of
  // the opposite list.
  if (a0 == b1 && a1 == b0) return crossed;
  // Any other combination means the blocks predict from different pictures.
  return true;
}

template <typename Sample>
std::uint8_t tb_coded(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // Coefficient flags are kept per minimum transform block, so the luma position is scaled down by
  // min_tb_log2.
  return maps.tb_flags[(y >> maps.min_tb_log2) * maps.width_in_min_tbs + (x >> maps.min_tb_log2)];
}

template <typename Sample>
const BlockMotion& block_at(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // Motion is stored per 4 × 4 luma block; block_stride is the number of such blocks per row.
  return maps.motion[(y >> 2) * maps.block_stride + (x >> 2)];
}

// The strength of an edge on the block's own border between (px, py) and (qx, qy).
template <typename Sample>
std::uint8_t border_strength(const CodingMaps<Sample>& maps, const RefPocLists& pocs, std::uint32_t px,
                             std::uint32_t py, std::uint32_t qx, std::uint32_t qy) {
  const BlockMotion& p = block_at(maps, px, py);
  const BlockMotion& q = block_at(maps, qx, qy);
  // pred_flags 0 means neither list is used, which is treated here as intra.
  if (p.pred_flags == 0 || q.pred_flags == 0) return kIntraStrength;
  // A nonzero coded flag on either side gives 1 before motion is looked at.
  if (tb_coded(maps, px, py) || tb_coded(maps, qx, qy)) return 1;
  // Both blocks' indices are resolved through the current slice's POC lists.
  return motion_boundary_strength(q, pocs, p, pocs) ? 1 : 0;
}

template <typename Sample>
std::uint8_t inner_strength(const CodingMaps<Sample>& maps, const RefPocLists& pocs, std::uint32_t px,
                            std::uint32_t py, std::uint32_t qx, std::uint32_t qy) {
  // Inner edges lie within one inter block, so only the motion comparison applies.
  return motion_boundary_strength(block_at(maps, qx, qy), pocs, block_at(maps, px, py), pocs) ? 1 : 0;
}

}  // namespace

bool motion_boundary_strength(const BlockMotion& q, const RefPocLists& q_pocs, const BlockMotion& p,
                              const RefPocLists& p_pocs) {
  // Value 3 means both list bits are set, i.e. bi-prediction.
  const bool q_bi = q.pred_flags == 3;
  const bool p_bi = p.pred_flags == 3;
  if (q_bi && p_bi) return bi_predicted_strength(q, q_pocs, p, p_pocs);
  // One bi-predicted and one uni-predicted block use a different number of pictures, which gives
  // 1.
  if (q_bi != p_bi) return true;
  // Bit 0 set means the block predicts from list 0; otherwise it uses list 1.
  const unsigned q_list = (q.pred_flags & 1) ? 0 : 1;
  const unsigned p_list = (p.pred_flags & 1) ? 0 : 1;
  if (picture_of(q, q_pocs, q_list) != picture_of(p, p_pocs, p_list)) return true;
  return far_apart(q_list == 0 ? q.mv_l0 : q.mv_l1, p_list == 0 ? p.mv_l0 : p.mv_l1);
}

template <typename Sample>
void record_block_edges(CodingMaps<Sample>& maps, const SliceContext& slice, std::uint32_t x0, std::uint32_t y0,
                        unsigned log2_size) {
  const RefPocLists pocs{slice.ref_pocs_l0, slice.ref_pocs_l1};
  const std::uint32_t size = 1u << log2_size;
  // One segment per 4 samples and at least one; e.g. a 16-sample block has 4 segments and a
  // 4-sample block 1.
  const std::uint32_t segments = std::max(1u, size >> 2);
  auto edge = [&](std::vector<std::uint8_t>& map, std::uint32_t x, std::uint32_t y) -> std::uint8_t& {
    return map[(y >> 2) * maps.block_stride + (x >> 2)];
  };
  // The top border is recorded only when it lies on the 8-sample grid and is not the picture's top
  // row; P is the row just above.
  if (y0 > 0 && y0 % 8 == 0) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t x = x0 + 4 * s;
      edge(maps.horizontal_edges, x, y0) = border_strength(maps, pocs, x, y0 - 1, x, y0);
    }
  }
  // The left border is handled the same way, with P in the column just left of x0.
  if (x0 > 0 && x0 % 8 == 0) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t y = y0 + 4 * s;
      edge(maps.vertical_edges, x0, y) = border_strength(maps, pocs, x0 - 1, y, x0, y);
    }
  }
  // Blocks of 4 samples or fewer have no inner 8-grid edge, and a block without prediction flags
  // gets no inner strengths.
  if (log2_size <= 2 || block_at(maps, x0, y0).pred_flags == 0) return;
  // u takes 8, 16, ... while u + 8 ≤ size; e.g. a 32-sample block gets inner edges at 8, 16 and
  // 24.
  for (std::uint32_t u = 8; u + 8 <= size; u += 8) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t x = x0 + 4 * s;
      edge(maps.horizontal_edges, x, y0 + u) = inner_strength(maps, pocs, x, y0 + u - 1, x, y0 + u);
    }
  }
  for (std::uint32_t u = 8; u + 8 <= size; u += 8) {
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t y = y0 + 4 * s;
      edge(maps.vertical_edges, x0 + u, y) = inner_strength(maps, pocs, x0 + u - 1, y, x0 + u, y);
    }
  }
}

// Explicit instantiations for 8-bit and 16-bit samples, matching the extern declarations in the
// header.
template void record_block_edges<std::uint8_t>(CodingMaps<std::uint8_t>&, const SliceContext&, std::uint32_t,
                                               std::uint32_t, unsigned);
template void record_block_edges<std::uint16_t>(CodingMaps<std::uint16_t>&, const SliceContext&, std::uint32_t,
                                                std::uint32_t, unsigned);

}  // namespace quib::hevc
