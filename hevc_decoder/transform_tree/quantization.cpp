/*
 * Decodes cu_qp_delta_abs bins and derives the luma and chroma quantization parameters of coding
 * units. derive_qp_y predicts QpY once per quantization group from the left and above QpY in
 * maps.qp_y, or from the previous QpY or the slice QP, and then adds the group's delta.
 * record_qp_y writes each coding unit's result back into that map and into qp_y_prev, where later
 * groups predict from it. Both work on the QpState held in the maps, and record_qp_y stores
 * whatever qp_y_current holds, so it belongs after derive_qp_y for the same unit.
 */
#include "hevc_decoder/transform_tree/quantization.h"

#include <algorithm>

#include "hevc_decoder/state/map_fill.h"
#include "hevc_decoder/tables/quantization_tables.h"

namespace quib::hevc {
namespace {

// Bins of the truncated-unary prefix; only a prefix of all five is followed by a suffix.
constexpr unsigned kCuQpDeltaPrefixBins = 5;
constexpr unsigned kMaxCuQpDeltaSuffixOrder = 7;
constexpr std::int32_t kMaxChromaQpi = 57;

// QpBdOffset: 0 at 8 bits, 12 at 10 bits.
std::int32_t qp_bd_offset(unsigned bit_depth) { return 6 * (static_cast<std::int32_t>(bit_depth) - 8); }

template <typename Sample>
std::int32_t qp_y_at(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // The map holds one QpY per minimum coding block, so sample positions are shifted down to that
  // grid.
  return maps.qp_y[(y >> maps.min_cb_log2) * maps.min_cb_stride + (x >> maps.min_cb_log2)];
}

}  // namespace

std::uint32_t decode_cu_qp_delta_abs(CabacDecoder& cabac, ContextSet& contexts) {
  std::uint32_t prefix = 0;
  // The first prefix bin uses context kCuQpDeltaAbs, and every later bin shares the next one.
  while (prefix < kCuQpDeltaPrefixBins &&
         cabac.decode_decision(contexts[ctx::kCuQpDeltaAbs + (prefix == 0 ? 0 : 1)]))
    ++prefix;
  if (prefix < kCuQpDeltaPrefixBins) return prefix;
  unsigned order = 0;
  while (order < kMaxCuQpDeltaSuffixOrder && cabac.decode_bypass()) ++order;
  // Exp-Golomb of order 0: after `order` leading ones the suffix is 2^order − 1 plus `order` more
  // bits; bins 1, 1, 0 then bits 01 give 3 + 1 = 4, so the magnitude is 5 + 4 = 9.
  std::uint32_t suffix = (1u << order) - 1 + cabac.decode_bypass_bits(order);
  return prefix + suffix;
}

template <typename Sample>
void derive_qp_y(CodingMaps<Sample>& maps, unsigned log2_min_cu_qp_delta_size, std::int32_t slice_qp_y,
                 std::uint32_t x_cb, std::uint32_t y_cb) {
  QpState& qp = maps.qp;
  if (qp.group_pending) {
    qp.group_pending = false;
    // With a group size of 16 the mask is 15, so a coding unit at x 40 lies in the group at x 32.
    std::uint32_t group_mask = (1u << log2_min_cu_qp_delta_size) - 1;
    std::uint32_t x_qg = x_cb & ~group_mask;
    std::uint32_t y_qg = y_cb & ~group_mask;
    // qp_prev_reset makes the slice QP serve as qPY_PREV for one group, and is then cleared.
    std::int32_t previous = qp.qp_prev_reset ? slice_qp_y : qp.qp_y_prev;
    qp.qp_prev_reset = false;
    std::uint32_t ctb_mask = (1u << maps.ctb_log2_size) - 1;
    // Neighbouring groups count only inside the current CTB.
    std::int32_t left = (x_qg & ctb_mask) != 0 ? qp_y_at(maps, x_qg - 1, y_qg) : previous;
    std::int32_t above = (y_qg & ctb_mask) != 0 ? qp_y_at(maps, x_qg, y_qg - 1) : previous;
    // Rounded average; left 30 and above 33 give 32.
    qp.qp_y_pred = (left + above + 1) >> 1;
  }
  qp.qp_y_current = qp_y_with_delta(qp.qp_y_pred, qp.CuQpDeltaVal, maps.bit_depth);
}

std::int32_t qp_y_with_delta(std::int32_t qp_y_pred, std::int32_t delta, unsigned bit_depth) {
  std::int32_t offset = qp_bd_offset(bit_depth);
  // Adding 52 + 2 × offset keeps the dividend positive so % wraps around; at 8 bits, a prediction
  // of 50 with delta 5 gives 107 % 52 = 3.
  return ((qp_y_pred + delta + 52 + 2 * offset) % (52 + offset)) - offset;
}

bool cu_qp_delta_in_range(std::int32_t delta, unsigned bit_depth) {
  std::int32_t half_offset = qp_bd_offset(bit_depth) / 2;
  return delta >= -(26 + half_offset) && delta <= 25 + half_offset;
}

std::int32_t chroma_qp(std::int32_t qp_y, std::int32_t offsets, unsigned bit_depth_chroma) {
  // The lower bound is −QpBdOffsetC, which is −12 for 10-bit chroma.
  std::int32_t qpi = std::clamp(qp_y + offsets, -qp_bd_offset(bit_depth_chroma), kMaxChromaQpi);
  return chroma_qp_from_qpi(qpi);
}

template <typename Sample>
void record_qp_y(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size) {
  // The next group's qPY_PREV is the QpY of the last coding unit recorded.
  maps.qp.qp_y_prev = maps.qp.qp_y_current;
  fill_map_square(maps.qp_y, maps.min_cb_stride, maps.min_cb_log2, x0, y0, log2_cb_size,
                  static_cast<std::int8_t>(maps.qp.qp_y_current));
}

template void derive_qp_y<std::uint8_t>(CodingMaps<std::uint8_t>&, unsigned, std::int32_t, std::uint32_t,
                                        std::uint32_t);
template void derive_qp_y<std::uint16_t>(CodingMaps<std::uint16_t>&, unsigned, std::int32_t, std::uint32_t,
                                         std::uint32_t);
template void record_qp_y<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t, unsigned);
template void record_qp_y<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t, unsigned);

}  // namespace quib::hevc
