#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/state/ctu_context.h"
#include "hevc_decoder/state/part_mode.h"

namespace quib::hevc {

// part_mode with its bins: the first three context-coded, the AMP position bypass-coded.
PartMode decode_part_mode(CabacDecoder& cabac, ContextSet& contexts, bool amp_enabled_flag, unsigned min_cb_log2,
                          unsigned log2_cb_size, bool inter);

// intra_chroma_pred_mode: a context-coded bin, 0 meaning 4, else two bypass bins 0..3.
unsigned decode_intra_chroma_pred_mode(CabacDecoder& cabac, ContextSet& contexts);

// coding_unit() (H.265 7.3.8.5), intra (PCM included) or inter, with the maps that
// later coding units, deblocking and the QP prediction read.
template <typename Sample>
HevcStatus decode_coding_unit(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size,
                              unsigned ct_depth);

extern template HevcStatus decode_coding_unit<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                            unsigned, unsigned);
extern template HevcStatus decode_coding_unit<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t,
                                                             std::uint32_t, unsigned, unsigned);

}  // namespace quib::hevc
