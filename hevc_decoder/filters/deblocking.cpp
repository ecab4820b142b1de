/*
 * Deblocks the reconstructed picture band by band. deblock_band first filters the band's vertical
 * luma edges on an 8-sample grid, then its horizontal ones, reading boundary strengths from the
 * per-4x4 edge maps. Each 8-line segment gets its slice settings, average QP and bypass flags from
 * side_facts, and filter_luma_edge chooses no, normal or strong filtering per 4-line half. Chroma
 * edges lie on a 16-luma-sample grid and are kept only where bS is 2; one list of them is applied
 * to Cb and then to Cr, each with its own QP offset.
 */
#include "hevc_decoder/filters/deblocking.h"

#include <algorithm>
#include <cstdlib>

#include "hevc_decoder/state/neighbour_availability.h"
#include "hevc_decoder/tables/deblocking_tables.h"
#include "hevc_decoder/tables/quantization_tables.h"

namespace quib::hevc {
namespace {

// Argument order follows the standard's Clip3(low, high, value), unlike std::clamp's order.
constexpr std::int32_t clip3(std::int32_t low, std::int32_t high, std::int32_t value) {
  return std::clamp(value, low, high);
}

// The samples of one line across an edge: p[i] and q[i] are i samples away from it.
struct EdgeLine {
  std::int32_t p[4];
  std::int32_t q[4];
};

template <typename Sample>
EdgeLine read_line(const Sample* q0, std::ptrdiff_t across, int depth) {
  // Zero-initialised so that entries beyond depth are defined; p[i] lies i + 1 steps of across
  // before q0.
  EdgeLine line{};
  for (int i = 0; i < depth; ++i) {
    line.p[i] = q0[-(i + 1) * across];
    line.q[i] = q0[i * across];
  }
  return line;
}

struct LumaHalfDecision {
  bool filter = false;
  bool strong = false;
  // dep and deq let the normal filter change p1 and q1 as well as p0 and q0.
  bool dep = false;
  bool deq = false;
};

std::int32_t second_difference(std::int32_t a, std::int32_t b, std::int32_t c) { return std::abs(a - 2 * b + c); }

bool strong_line(const EdgeLine& line, std::int32_t dpq, std::int32_t beta, std::int32_t tc) {
  // All three tests must hold. With beta 40: 2 * dpq must be below 10, the flatness sum below 5,
  // and the step across the edge below (5 * tc + 1) >> 1.
  return 2 * dpq < (beta >> 2) && std::abs(line.p[3] - line.p[0]) + std::abs(line.q[0] - line.q[3]) < (beta >> 3) &&
         std::abs(line.p[0] - line.q[0]) < ((5 * tc + 1) >> 1);
}

LumaHalfDecision decide_luma_half(const EdgeLine& line0, const EdgeLine& line3, std::int32_t beta, std::int32_t tc) {
  std::int32_t dp0 = second_difference(line0.p[2], line0.p[1], line0.p[0]);
  std::int32_t dp3 = second_difference(line3.p[2], line3.p[1], line3.p[0]);
  std::int32_t dq0 = second_difference(line0.q[2], line0.q[1], line0.q[0]);
  std::int32_t dq3 = second_difference(line3.q[2], line3.q[1], line3.q[0]);
  LumaHalfDecision decision;
  if (dp0 + dq0 + dp3 + dq3 >= beta) return decision;
  decision.filter = true;
  decision.strong = strong_line(line0, dp0 + dq0, beta, tc) && strong_line(line3, dp3 + dq3, beta, tc);
  // With beta 40 the threshold is (40 + 20) >> 3 = 7.
  std::int32_t side_threshold = (beta + (beta >> 1)) >> 3;
  decision.dep = dp0 + dp3 < side_threshold;
  decision.deq = dq0 + dq3 < side_threshold;
  return decision;
}

template <typename Sample>
void write_side(Sample* q0, std::ptrdiff_t step, const std::int32_t* values, int count) {
  for (int i = 0; i < count; ++i) q0[i * step] = static_cast<Sample>(values[i]);
}

template <typename Sample>
void strong_filter_line(Sample* q0, const LumaEdge& edge, std::int32_t tc) {
  const EdgeLine l = read_line(q0, edge.across, 4);
  const auto& p = l.p;
  const auto& q = l.q;
  auto limit = [tc](std::int32_t old, std::int32_t value) { return clip3(old - 2 * tc, old + 2 * tc, value); };
  // Every new value is computed from the line as read, before any write, and each stays within 2 *
  // tc of its old value.
  const std::int32_t new_p[3] = {limit(p[0], (p[2] + 2 * p[1] + 2 * p[0] + 2 * q[0] + q[1] + 4) >> 3),
                                 limit(p[1], (p[2] + p[1] + p[0] + q[0] + 2) >> 2),
                                 limit(p[2], (2 * p[3] + 3 * p[2] + p[1] + p[0] + q[0] + 4) >> 3)};
  const std::int32_t new_q[3] = {limit(q[0], (p[1] + 2 * p[0] + 2 * q[0] + 2 * q[1] + q[2] + 4) >> 3),
                                 limit(q[1], (p[0] + q[0] + q[1] + q[2] + 2) >> 2),
                                 limit(q[2], (p[0] + q[0] + q[1] + 3 * q[2] + 2 * q[3] + 4) >> 3)};
  // A bypassed side keeps its samples, though its values still feed the other side's filter.
  if (!edge.p_bypass) write_side(q0 - edge.across, -edge.across, new_p, 3);
  if (!edge.q_bypass) write_side(q0, edge.across, new_q, 3);
}

template <typename Sample>
void normal_filter_line(Sample* q0, const LumaEdge& edge, const LumaHalfDecision& decision, std::int32_t tc,
                        std::int32_t max) {
  const EdgeLine l = read_line(q0, edge.across, 3);
  const auto& p = l.p;
  const auto& q = l.q;
  // With q0 - p0 = 20 and q1 - p1 = 4, delta is (180 - 12 + 8) >> 4 = 11. With tc 4, 11 < 40 keeps
  // the line, and delta is clipped to 4.
  std::int32_t delta = (9 * (q[0] - p[0]) - 3 * (q[1] - p[1]) + 8) >> 4;
  if (std::abs(delta) >= 10 * tc) return;
  delta = clip3(-tc, tc, delta);
  const std::int32_t half_tc = tc >> 1;
  if (!edge.p_bypass) {
    q0[-edge.across] = static_cast<Sample>(clip3(0, max, p[0] + delta));
    if (decision.dep) {
      // p1 moves toward the average of p0 and p2, shifted by half the p0 change, and is limited to
      // ±tc / 2.
      std::int32_t change = clip3(-half_tc, half_tc, (((p[2] + p[0] + 1) >> 1) - p[1] + delta) >> 1);
      q0[-2 * edge.across] = static_cast<Sample>(clip3(0, max, p[1] + change));
    }
  }
  if (!edge.q_bypass) {
    q0[0] = static_cast<Sample>(clip3(0, max, q[0] - delta));
    if (decision.deq) {
      std::int32_t change = clip3(-half_tc, half_tc, (((q[2] + q[0] + 1) >> 1) - q[1] - delta) >> 1);
      q0[edge.across] = static_cast<Sample>(clip3(0, max, q[1] + change));
    }
  }
}

std::int32_t scaled_tc(std::int32_t q, unsigned bit_depth) {
  // The table index is clamped to 0..53, and the value scales with depth: a 10-bit picture
  // multiplies it by 4.
  return static_cast<std::int32_t>(kTcPrime[clip3(0, 53, q)]) << (bit_depth - 8);
}

template <typename Sample>
std::size_t min_cb_of(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // Index into the maps kept per minimum coding block.
  return (y >> maps.min_cb_log2) * maps.min_cb_stride + (x >> maps.min_cb_log2);
}

// The slice holding q0 decides: its disable flag, its left and upper slice boundary,
// and tile boundaries when the picture does not filter across them.
template <typename Sample>
bool edge_enabled(const CodingMaps<Sample>& maps, const Pps& pps, std::size_t p_ctb, std::size_t q_ctb) {
  if (maps.deblocking[q_ctb].slice_deblocking_filter_disabled_flag) return false;
  // Both sides in one CTB share its slice and tile entries, so only the disable flag applies.
  if (p_ctb == q_ctb) return true;
  if (maps.slice_addr[p_ctb] != maps.slice_addr[q_ctb] && !maps.loop_filter_across_slices[q_ctb]) return false;
  return pps.loop_filter_across_tiles_enabled_flag || maps.tile_id[p_ctb] == maps.tile_id[q_ctb];
}

// What every edge type shares: the sides' positions and what they decide.
struct EdgeSides {
  std::uint32_t px, py, qx, qy;
};

template <typename Sample>
struct SideFacts {
  bool enabled;
  std::int32_t qp;
  bool p_bypass;
  bool q_bypass;
  const CtbDeblocking* settings;
};

template <typename Sample>
SideFacts<Sample> side_facts(const CodingMaps<Sample>& maps, const Pps& pps, EdgeSides s) {
  std::size_t q_ctb = ctb_address(maps, s.qx, s.qy);
  std::size_t p_cb = min_cb_of(maps, s.px, s.py);
  std::size_t q_cb = min_cb_of(maps, s.qx, s.qy);
  // qPL rounds the average up: QpY 30 and 33 give 32. Slice offsets come from the Q side's CTB.
  return {edge_enabled(maps, pps, ctb_address(maps, s.px, s.py), q_ctb), (maps.qp_y[p_cb] + maps.qp_y[q_cb] + 1) >> 1,
          maps.loop_filter_bypass[p_cb] != 0, maps.loop_filter_bypass[q_cb] != 0, &maps.deblocking[q_ctb]};
}

template <typename Sample>
void filter_luma_segment(CodingMaps<Sample>& maps, const Pps& pps, EdgeSides s, bool vertical, std::uint8_t bs0,
                         std::uint8_t bs1) {
  // Skips the side lookups when neither half would filter.
  if (bs0 == 0 && bs1 == 0) return;
  SideFacts<Sample> facts = side_facts(maps, pps, s);
  if (!facts.enabled) return;
  const auto stride = static_cast<std::ptrdiff_t>(maps.luma_stride);
  LumaEdge edge;
  edge.q0 = s.qy * maps.luma_stride + s.qx;
  edge.across = vertical ? 1 : stride;
  edge.along = vertical ? stride : 1;
  edge.qp = facts.qp;
  edge.bs[0] = bs0;
  edge.bs[1] = bs1;
  edge.beta_offset = 2 * facts.settings->slice_beta_offset_div2;
  edge.tc_offset = 2 * facts.settings->slice_tc_offset_div2;
  edge.p_bypass = facts.p_bypass;
  edge.q_bypass = facts.q_bypass;
  filter_luma_edge(maps.y_plane.data(), edge, maps.bit_depth);
}

template <typename Sample>
std::uint8_t edge_strength(const std::vector<std::uint8_t>& edges, const CodingMaps<Sample>& maps, std::uint32_t x,
                           std::uint32_t y) {
  // The edge maps hold one bS per 4x4 block.
  return edges[(y >> 2) * maps.block_stride + (x >> 2)];
}

template <typename Sample>
void deblock_luma_band(CodingMaps<Sample>& maps, const Pps& pps, std::uint32_t y0, std::uint32_t y1) {
  for (std::uint32_t y = y0; y < y1; y += 8) {
    // x starts at 8, so the picture's left border is never filtered; each segment takes bS at y
    // and y + 4 for its two halves.
    for (std::uint32_t x = 8; x < maps.width; x += 8) {
      filter_luma_segment(maps, pps, {x - 1, y, x, y}, true, edge_strength(maps.vertical_edges, maps, x, y),
                          edge_strength(maps.vertical_edges, maps, x, y + 4));
    }
  }
  // Starting at 8 leaves the picture's top border alone. A horizontal edge at y0 reads and changes
  // rows just above the band, which the band above has already filtered vertically.
  for (std::uint32_t y = std::max<std::uint32_t>(y0, 8); y < y1; y += 8) {
    for (std::uint32_t x = 0; x < maps.width; x += 8) {
      filter_luma_segment(maps, pps, {x, y - 1, x, y}, false, edge_strength(maps.horizontal_edges, maps, x, y),
                          edge_strength(maps.horizontal_edges, maps, x + 4, y));
    }
  }
}

// The chroma edges of a band with bS 2, each 8-line luma segment giving one 4-line
// chroma segment; built once for both chroma planes.
template <typename Sample>
void add_chroma_segment(std::vector<ChromaEdge>& list, const CodingMaps<Sample>& maps, const Pps& pps, EdgeSides s,
                        bool vertical, std::uint8_t bs) {
  // Chroma is filtered only at bS 2.
  if (bs != 2) return;
  SideFacts<Sample> facts = side_facts(maps, pps, s);
  if (!facts.enabled) return;
  const auto stride = static_cast<std::ptrdiff_t>(maps.chroma_stride);
  ChromaEdge edge;
  edge.q0 = (s.qy / 2) * maps.chroma_stride + s.qx / 2;
  edge.across = vertical ? 1 : stride;
  edge.along = vertical ? stride : 1;
  edge.qp = facts.qp;
  edge.tc_offset = 2 * facts.settings->slice_tc_offset_div2;
  edge.p_bypass = facts.p_bypass;
  edge.q_bypass = facts.q_bypass;
  list.push_back(edge);
}

template <typename Sample>
std::vector<ChromaEdge> chroma_edges(const CodingMaps<Sample>& maps, const Pps& pps, std::uint32_t y0,
                                     std::uint32_t y1) {
  std::vector<ChromaEdge> list;
  for (std::uint32_t y = y0; y < y1; y += 16) {
    // x steps 16 luma samples, which is 8 chroma samples. Each 8-luma-line stretch from y, capped
    // at y1, becomes one 4-line chroma segment whose bS is read at its first luma line.
    for (std::uint32_t x = 16; x < maps.width; x += 16) {
      for (std::uint32_t half = y; half < std::min(y + 16, y1); half += 8)
        add_chroma_segment(list, maps, pps, {x - 1, half, x, half}, true, edge_strength(maps.vertical_edges, maps, x, half));
    }
  }
  for (std::uint32_t y = std::max<std::uint32_t>(y0, 16); y < y1; y += 16) {
    // Horizontal chroma edges lie every 16 luma rows; x steps 8 luma samples to make 4-sample
    // chroma segments.
    for (std::uint32_t x = 0; x < maps.width; x += 8) {
      add_chroma_segment(list, maps, pps, {x, y - 1, x, y}, false, edge_strength(maps.horizontal_edges, maps, x, y));
    }
  }
  return list;
}

}  // namespace

template <typename Sample>
void filter_luma_edge(Sample* plane, const LumaEdge& edge, unsigned bit_depth) {
  const std::int32_t max = (1 << bit_depth) - 1;
  // beta is looked up once per segment from qPL plus the beta offset, clamped to 0..51, and scaled
  // to the bit depth.
  const std::int32_t beta = static_cast<std::int32_t>(kBetaPrime[clip3(0, 51, edge.qp + edge.beta_offset)])
                            << (bit_depth - 8);
  for (int half = 0; half < 2; ++half) {
    if (edge.bs[half] == 0) continue;
    // bS 2 raises the tc index by 2: at QP 32 with no offset, bS 1 looks up index 32 and bS 2
    // looks up index 34.
    const std::int32_t tc = scaled_tc(edge.qp + 2 * (edge.bs[half] - 1) + edge.tc_offset, bit_depth);
    if (tc == 0) continue;
    Sample* first = plane + edge.q0 + 4 * half * edge.along;
    const LumaHalfDecision decision =
        decide_luma_half(read_line(first, edge.across, 4), read_line(first + 3 * edge.along, edge.across, 4), beta, tc);
    if (!decision.filter) continue;
    for (int k = 0; k < 4; ++k) {
      Sample* q0 = first + k * edge.along;
      if (decision.strong) {
        strong_filter_line(q0, edge, tc);
      } else {
        normal_filter_line(q0, edge, decision, tc, max);
      }
    }
  }
}

template <typename Sample>
void filter_chroma_edge(Sample* plane, const ChromaEdge& edge, std::int32_t qp_offset, unsigned bit_depth) {
  const std::int32_t max = (1 << bit_depth) - 1;
  const std::int32_t qpi = edge.qp + qp_offset;
  // QpC is qPi clipped at 0 when qPi is below 30, and qPi - 6 (with qPi capped at 57) when qPi is
  // above 43; between those it comes from chroma_qp_from_qpi.
  const std::int32_t qpc = qpi < 30 ? clip3(0, 57, qpi) : qpi > 43 ? std::min(qpi, 57) - 6 : chroma_qp_from_qpi(qpi);
  // Chroma edges always have bS 2, so the tc index gets + 2.
  const std::int32_t tc = scaled_tc(qpc + 2 + edge.tc_offset, bit_depth);
  if (tc == 0) return;
  for (int k = 0; k < 4; ++k) {
    Sample* q0 = plane + edge.q0 + k * edge.along;
    const EdgeLine l = read_line(q0, edge.across, 2);
    // With q0 - p0 = 8 and p1 - q1 = 2, delta is (32 + 2 + 4) >> 3 = 4, then clipped to ±tc.
    std::int32_t delta = clip3(-tc, tc, ((((l.q[0] - l.p[0]) << 2) + l.p[1] - l.q[1] + 4) >> 3));
    if (!edge.p_bypass) q0[-edge.across] = static_cast<Sample>(clip3(0, max, l.p[0] + delta));
    if (!edge.q_bypass) q0[0] = static_cast<Sample>(clip3(0, max, l.q[0] - delta));
  }
}

template <typename Sample>
void deblock_band(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, std::uint32_t y0, std::uint32_t y1) {
  deblock_luma_band(maps, pps, y0, y1);
  // Chroma edges are listed after the luma pass; the list holds only positions and parameters, so
  // one list serves both planes.
  const std::vector<ChromaEdge> list = chroma_edges(maps, pps, y0, y1);
  for (const ChromaEdge& edge : list) filter_chroma_edge(maps.cb_plane.data(), edge, pps.pps_cb_qp_offset, sps.BitDepthC);
  for (const ChromaEdge& edge : list) filter_chroma_edge(maps.cr_plane.data(), edge, pps.pps_cr_qp_offset, sps.BitDepthC);
}

template void filter_luma_edge<std::uint8_t>(std::uint8_t*, const LumaEdge&, unsigned);
template void filter_luma_edge<std::uint16_t>(std::uint16_t*, const LumaEdge&, unsigned);
template void filter_chroma_edge<std::uint8_t>(std::uint8_t*, const ChromaEdge&, std::int32_t, unsigned);
template void filter_chroma_edge<std::uint16_t>(std::uint16_t*, const ChromaEdge&, std::int32_t, unsigned);
template void deblock_band<std::uint8_t>(CodingMaps<std::uint8_t>&, const Sps&, const Pps&, std::uint32_t,
                                         std::uint32_t);
template void deblock_band<std::uint16_t>(CodingMaps<std::uint16_t>&, const Sps&, const Pps&, std::uint32_t,
                                          std::uint32_t);

}  // namespace quib::hevc
