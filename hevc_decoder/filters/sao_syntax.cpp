/*
 * Reads one CTB's sample adaptive offset syntax from the CABAC decoder into maps.sao_params. A
 * left merge flag is tried first, then an upper one, both on one shared context, and either copies
 * all three components from that CTB. Otherwise each enabled component reads its type, four offset
 * magnitudes and then signs with a band position for band offset, or fixed signs and an edge class
 * for edge offset. Cr reuses Cb's type and edge class but reads its own offsets.
 */
#include "hevc_decoder/filters/sao_syntax.h"

#include <algorithm>

#include "hevc_decoder/state/neighbour_availability.h"

namespace quib::hevc {
namespace {

// Truncated unary in bypass bins: counts 1 bins and stops at a 0 bin or after c_max of them.
unsigned decode_offset_abs(CabacDecoder& cabac, unsigned c_max) {
  unsigned value = 0;
  while (value < c_max && cabac.decode_bypass()) ++value;
  return value;
}

void parse_component(CabacDecoder& cabac, ContextSet& contexts, SaoParams& params, unsigned c, unsigned bit_depth) {
  if (c < 2) {
    unsigned type = 0;
    // The first bin is context coded and a 0 means off; a bypass bin then picks 2 (edge) for 1 and
    // 1 (band) for 0.
    if (cabac.decode_decision(contexts[ctx::kSaoTypeIdx])) type = cabac.decode_bypass() ? 2 : 1;
    params.SaoTypeIdx[c] = static_cast<std::uint8_t>(type);
  } else {
    // Cr takes Cb's type and class, so Cb must be parsed first.
    params.SaoTypeIdx[2] = params.SaoTypeIdx[1];
    params.sao_eo_class[2] = params.sao_eo_class[1];
  }
  if (params.SaoTypeIdx[c] == 0) return;
  // Magnitudes stop at 7 for 8-bit samples and at 31 for depths of 10 and above.
  const unsigned c_max = (1u << (std::min(bit_depth, 10u) - 5)) - 1;
  std::int16_t abs[4];
  for (auto& value : abs) value = static_cast<std::int16_t>(decode_offset_abs(cabac, c_max));
  auto& offsets = params.SaoOffsetVal[c];
  if (params.SaoTypeIdx[c] == 1) {
    for (int i = 0; i < 4; ++i) {
      // A sign bin is read only for nonzero magnitudes.
      bool negative = abs[i] != 0 && cabac.decode_bypass();
      offsets[i + 1] = static_cast<std::int16_t>(negative ? -abs[i] : abs[i]);
    }
    params.sao_band_position[c] = static_cast<std::uint8_t>(decode_sao_band_position(cabac));
    return;
  }
  // Edge offsets are positive for the first two categories and negative for the last two, and
  // entry 0 is 0.
  offsets = {0, abs[0], abs[1], static_cast<std::int16_t>(-abs[2]), static_cast<std::int16_t>(-abs[3])};
  if (c < 2) params.sao_eo_class[c] = static_cast<std::uint8_t>(decode_sao_eo_class(cabac));
}

}  // namespace

unsigned decode_sao_eo_class(CabacDecoder& cabac) { return cabac.decode_bypass_bits(2); }

unsigned decode_sao_band_position(CabacDecoder& cabac) { return cabac.decode_bypass_bits(5); }

template <typename Sample>
void parse_sao(CabacDecoder& cabac, ContextSet& contexts, CodingMaps<Sample>& maps, const Sps& sps,
               const SliceHeader& header, std::uint32_t rx, std::uint32_t ry) {
  if (!header.slice_sao_luma_flag && !header.slice_sao_chroma_flag) return;
  const std::size_t width = maps.width_in_ctbs;
  const std::size_t current = ry * width + rx;
  std::uint8_t& merge_context = contexts[ctx::kSaoMergeFlag];
  // The merge flag is read only when a left CTB exists and ctb_usable accepts it; otherwise no bin
  // is consumed.
  if (rx > 0 && ctb_usable(maps, current - 1, current) && cabac.decode_decision(merge_context)) {
    maps.sao_params[current] = maps.sao_params[current - 1];
    return;
  }
  // The upper merge is tried only when the left merge was not taken.
  if (ry > 0 && ctb_usable(maps, current - width, current) && cabac.decode_decision(merge_context)) {
    maps.sao_params[current] = maps.sao_params[current - width];
    return;
  }
  SaoParams params;
  for (unsigned c = 0; c < 3; ++c) {
    bool enabled = c == 0 ? header.slice_sao_luma_flag : header.slice_sao_chroma_flag;
    if (enabled) parse_component(cabac, contexts, params, c, c == 0 ? sps.BitDepthY : sps.BitDepthC);
  }
  maps.sao_params[current] = params;
}

template void parse_sao<std::uint8_t>(CabacDecoder&, ContextSet&, CodingMaps<std::uint8_t>&, const Sps&,
                                      const SliceHeader&, std::uint32_t, std::uint32_t);
template void parse_sao<std::uint16_t>(CabacDecoder&, ContextSet&, CodingMaps<std::uint16_t>&, const Sps&,
                                       const SliceHeader&, std::uint32_t, std::uint32_t);

}  // namespace quib::hevc
