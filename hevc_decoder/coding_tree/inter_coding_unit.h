#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/state/ctu_context.h"

namespace quib::hevc {

// The rest of an inter coding unit after cu_skip_flag and pred_mode_flag: its prediction
// units and their motion, motion-compensated prediction, rqt_root_cbf and the transform
// tree, and the boundary strengths of its edges. A skipped unit has one merged
// prediction unit and no residual.
template <typename Sample>
HevcStatus decode_inter_coding_unit(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0,
                                    unsigned log2_cb_size, unsigned ct_depth, bool skip,
                                    bool cu_transquant_bypass_flag);

extern template HevcStatus decode_inter_coding_unit<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t,
                                                                  std::uint32_t, unsigned, unsigned, bool, bool);
extern template HevcStatus decode_inter_coding_unit<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t,
                                                                   std::uint32_t, unsigned, unsigned, bool, bool);

}  // namespace quib::hevc
