#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/coding_tree/ctu_context.h"

namespace quib::hevc {

// PartMode as this decoder numbers it (not the order of H.265's part_mode table).
enum PartMode : std::uint8_t {
  kPart2Nx2N = 0,
  kPartNxN = 1,
  kPart2NxN = 2,
  kPartNx2N = 3,
  kPart2NxnU = 4,
  kPart2NxnD = 5,
  kPartnLx2N = 6,
  kPartnRx2N = 7,
};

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
