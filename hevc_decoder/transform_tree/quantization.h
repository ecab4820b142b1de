#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

inline constexpr std::string_view kCuQpDeltaOutOfRange = "cu_qp_delta out of range";

// cu_qp_delta_abs: a context-coded unary prefix of up to five bins, then a k-th order
// Exp-Golomb suffix (k = 0) in bypass bins when the prefix is 5.
std::uint32_t decode_cu_qp_delta_abs(CabacDecoder& cabac, ContextSet& contexts);

// A quadtree node at least as large as a quantization group starts one: no delta coded
// yet, and its qPY_PRED is derived at its first coding unit.
inline void start_quantization_group(QpState& qp) {
  qp.IsCuQpDeltaCoded = false;
  qp.CuQpDeltaVal = 0;
  qp.group_pending = true;
}

// QpY of the coding unit at (x_cb, y_cb) (H.265 8.6.1): qPY_PRED of its quantization
// group, derived at the group's first coding unit from the left and above groups inside
// the CTB and from qPY_PREV, plus the group's CuQpDeltaVal.
template <typename Sample>
void derive_qp_y(CodingMaps<Sample>& maps, unsigned log2_min_cu_qp_delta_size, std::int32_t slice_qp_y,
                 std::uint32_t x_cb, std::uint32_t y_cb);

// QpY = ((qPY_PRED + CuQpDeltaVal + 52 + 2 × QpBdOffsetY) % (52 + QpBdOffsetY)) − QpBdOffsetY.
std::int32_t qp_y_with_delta(std::int32_t qp_y_pred, std::int32_t delta, unsigned bit_depth);

// Whether CuQpDeltaVal lies in −(26 + QpBdOffsetY / 2) .. 25 + QpBdOffsetY / 2.
bool cu_qp_delta_in_range(std::int32_t delta, unsigned bit_depth);

// QpCb or QpCr (without QpBdOffsetC) for a QpY and the sum of the component's PPS, slice
// and coding-unit offsets: qPi = Clip3(−QpBdOffsetC, 57, QpY + offsets) through Table 8-10.
std::int32_t chroma_qp(std::int32_t qp_y, std::int32_t offsets, unsigned bit_depth_chroma);

// Writes QpY over the coding unit's minimum coding blocks and remembers it as the last.
template <typename Sample>
void record_qp_y(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size);

extern template void derive_qp_y<std::uint8_t>(CodingMaps<std::uint8_t>&, unsigned, std::int32_t, std::uint32_t,
                                               std::uint32_t);
extern template void derive_qp_y<std::uint16_t>(CodingMaps<std::uint16_t>&, unsigned, std::int32_t, std::uint32_t,
                                                std::uint32_t);
extern template void record_qp_y<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t, unsigned);
extern template void record_qp_y<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t, unsigned);

}  // namespace quib::hevc
