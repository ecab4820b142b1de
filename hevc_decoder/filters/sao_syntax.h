#pragma once

#include <cstdint>

#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

// sao_eo_class: two bypass bins, the high bit first.
unsigned decode_sao_eo_class(CabacDecoder& cabac);

// sao_band_position: five bypass bins, the high bit first.
unsigned decode_sao_band_position(CabacDecoder& cabac);

// Reads the sample adaptive offset syntax of the CTB at column rx, row ry (in CTBs) and
// stores its parameters, merged from the left or upper CTB where the syntax says so.
// The CTB's slice and tile must already be recorded in the maps. Reads nothing when the
// slice enables neither component.
template <typename Sample>
void parse_sao(CabacDecoder& cabac, ContextSet& contexts, CodingMaps<Sample>& maps, const Sps& sps,
               const SliceHeader& header, std::uint32_t rx, std::uint32_t ry);

extern template void parse_sao<std::uint8_t>(CabacDecoder&, ContextSet&, CodingMaps<std::uint8_t>&, const Sps&,
                                             const SliceHeader&, std::uint32_t, std::uint32_t);
extern template void parse_sao<std::uint16_t>(CabacDecoder&, ContextSet&, CodingMaps<std::uint16_t>&, const Sps&,
                                              const SliceHeader&, std::uint32_t, std::uint32_t);

}  // namespace quib::hevc
