#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/state/ctu_context.h"

namespace quib::hevc {

// coding_quadtree() (H.265 7.3.8.4) of the node at (x0, y0): split_cu_flag with its
// context from the neighbours' depths, read only when the node lies inside the picture
// and can split, then the four children inside the picture or one coding unit.
template <typename Sample>
HevcStatus decode_coding_quadtree(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size,
                                  unsigned ct_depth);

// One coding tree unit at luma (x_ctb, y_ctb) and the end_of_slice_segment_flag after
// it: whether the slice segment continues (never after the picture's last CTU).
template <typename Sample>
HevcResult<bool> decode_ctu(CtuContext<Sample>& ctu, std::uint32_t x_ctb, std::uint32_t y_ctb);

extern template HevcStatus decode_coding_quadtree<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t,
                                                                std::uint32_t, unsigned, unsigned);
extern template HevcStatus decode_coding_quadtree<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t,
                                                                 std::uint32_t, unsigned, unsigned);
extern template HevcResult<bool> decode_ctu<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t);
extern template HevcResult<bool> decode_ctu<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t);

}  // namespace quib::hevc
