#pragma once

#include <cstddef>
#include <cstdint>

#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

// One 8-line luma edge segment: q0 of its first line, the steps across and along the
// edge, and what decides its filtering.
struct LumaEdge {
  std::size_t q0 = 0;
  std::ptrdiff_t across = 1;  // from p0 to q0
  std::ptrdiff_t along = 1;   // from one line to the next
  std::int32_t qp = 0;        // qPL, the average QpY of the two sides
  std::uint8_t bs[2] = {0, 0};  // of lines 0..3 and lines 4..7
  std::int32_t beta_offset = 0;  // 2 × slice_beta_offset_div2
  std::int32_t tc_offset = 0;    // 2 × slice_tc_offset_div2
  bool p_bypass = false;  // the P side must be left alone
  bool q_bypass = false;  // the Q side must be left alone
};

// One 4-line chroma edge segment with bS 2; qp is the average QpY of the two sides.
struct ChromaEdge {
  std::size_t q0 = 0;
  std::ptrdiff_t across = 1;
  std::ptrdiff_t along = 1;
  std::int32_t qp = 0;
  std::int32_t tc_offset = 0;
  bool p_bypass = false;
  bool q_bypass = false;
};

// The luma decisions and the strong or normal filter of one segment, in place.
template <typename Sample>
void filter_luma_edge(Sample* plane, const LumaEdge& edge, unsigned bit_depth);

// The chroma filter of one segment with the component's cQpPicOffset, in place.
template <typename Sample>
void filter_chroma_edge(Sample* plane, const ChromaEdge& edge, std::int32_t qp_offset, unsigned bit_depth);

// Deblocks the luma rows [y0, y1) of the picture, y0 and y1 multiples of 16 (or y1 the
// picture height): vertical edges, then horizontal edges from y0 on, then chroma. Bands
// taken top to bottom give the result of filtering the whole picture's vertical edges
// and then its horizontal ones. Each edge follows the slice holding its q0 sample.
template <typename Sample>
void deblock_band(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, std::uint32_t y0, std::uint32_t y1);

extern template void filter_luma_edge<std::uint8_t>(std::uint8_t*, const LumaEdge&, unsigned);
extern template void filter_luma_edge<std::uint16_t>(std::uint16_t*, const LumaEdge&, unsigned);
extern template void filter_chroma_edge<std::uint8_t>(std::uint8_t*, const ChromaEdge&, std::int32_t, unsigned);
extern template void filter_chroma_edge<std::uint16_t>(std::uint16_t*, const ChromaEdge&, std::int32_t, unsigned);
extern template void deblock_band<std::uint8_t>(CodingMaps<std::uint8_t>&, const Sps&, const Pps&, std::uint32_t, std::uint32_t);
extern template void deblock_band<std::uint16_t>(CodingMaps<std::uint16_t>&, const Sps&, const Pps&, std::uint32_t,
                                                 std::uint32_t);

}  // namespace quib::hevc
