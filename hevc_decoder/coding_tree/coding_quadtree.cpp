/*
 * Walks a coding tree unit's quadtree, then reads the terminate bin that follows it. Each node
 * splits by split_cu_flag or, where the flag is absent, by inference: a node crossing the
 * picture's right or bottom edge splits while above the minimum size, and a minimum-size node does
 * not. Children are visited in z-order and only when they start inside the picture. Leaves go to
 * the coding-unit decoder, which records the ct_depth that later split contexts read.
 */
#include "hevc_decoder/coding_tree/coding_quadtree.h"

#include "hevc_decoder/coding_tree/coding_unit.h"
#include "hevc_decoder/state/neighbour_availability.h"
#include "hevc_decoder/transform_tree/quantization.h"

namespace quib::hevc {
namespace {

// split_cu_flag's ctxInc: one for each available neighbour (left, above) coded deeper.
template <typename Sample>
unsigned split_context_increment(const CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0,
                                 unsigned ct_depth) {
  // ct_depth is stored per minimum coding block; a neighbour counts only when it is available and
  // coded deeper, so ctxInc is 0, 1 or 2.
  auto deeper = [&](std::int64_t x, std::int64_t y) {
    return preceding_neighbour_available(maps, x0, y0, x, y) &&
           maps.ct_depth[(std::uint64_t(y) >> maps.min_cb_log2) * maps.min_cb_stride +
                         (std::uint64_t(x) >> maps.min_cb_log2)] > ct_depth;
  };
  return (deeper(std::int64_t(x0) - 1, y0) ? 1 : 0) + (deeper(x0, std::int64_t(y0) - 1) ? 1 : 0);
}

}  // namespace

template <typename Sample>
HevcStatus decode_coding_quadtree(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size,
                                  unsigned ct_depth) {
  CodingMaps<Sample>& maps = ctu.maps;
  const unsigned min_cb_log2 = ctu.sps.MinCbLog2SizeY;
  // A node at least the minimum QP-delta size opens a new quantization group before any of its
  // coding units.
  if (ctu.pps.cu_qp_delta_enabled_flag && log2_cb_size >= ctu.log2_min_cu_qp_delta_size)
    start_quantization_group(maps.qp);

  const std::uint32_t size = 1u << log2_cb_size;
  bool split = log2_cb_size > min_cb_log2;
  if (split && x0 + size <= maps.width && y0 + size <= maps.height) {
    unsigned increment = split_context_increment(maps, x0, y0, ct_depth);
    split = ctu.cabac.decode_decision(ctu.contexts[ctx::kSplitCuFlag + increment]) != 0;
  }
  if (!split) return decode_coding_unit(ctu, x0, y0, log2_cb_size, ct_depth);

  const std::uint32_t half = size / 2;
  for (unsigned child = 0; child < 4; ++child) {
    // Example: a 64 node at x0 = 0 in a 40-wide picture has half = 32, so children 1 and 3 at x =
    // 32 are decoded; in a 32-wide picture they are skipped.
    std::uint32_t x = x0 + (child & 1) * half;
    std::uint32_t y = y0 + (child >> 1) * half;
    if (x < maps.width && y < maps.height) HEVC_TRY(decode_coding_quadtree(ctu, x, y, log2_cb_size - 1, ct_depth + 1));
  }
  return {};
}

template <typename Sample>
HevcResult<bool> decode_ctu(CtuContext<Sample>& ctu, std::uint32_t x_ctb, std::uint32_t y_ctb) {
  HEVC_TRY(decode_coding_quadtree(ctu, x_ctb, y_ctb, ctu.sps.CtbLog2SizeY, 0));
  const bool end_of_slice_segment = ctu.cabac.decode_terminate() != 0;
  // The CTU at the picture's bottom-right corner ends the segment whatever the flag says.
  const std::uint32_t size = 1u << ctu.sps.CtbLog2SizeY;
  // True for the CTU whose span reaches both the right and the bottom edge.
  const bool last_of_picture = x_ctb + size >= ctu.maps.width && y_ctb + size >= ctu.maps.height;
  return !end_of_slice_segment && !last_of_picture;
}

template HevcStatus decode_coding_quadtree<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                         unsigned, unsigned);
template HevcStatus decode_coding_quadtree<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                          unsigned, unsigned);
template HevcResult<bool> decode_ctu<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t);
template HevcResult<bool> decode_ctu<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t);

}  // namespace quib::hevc
