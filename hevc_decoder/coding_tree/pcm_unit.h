#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/state/ctu_context.h"

namespace quib::hevc {

// pcm_sample() of a PCM coding unit (H.265 7.3.8.7) after its pcm_flag: the samples
// start at the first byte after the bits the engine has consumed; each is scaled from
// its PCM depth to the picture's and stored. The engine restarts after the samples.
template <typename Sample>
HevcStatus decode_pcm_samples(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size);

extern template HevcStatus decode_pcm_samples<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t,
                                                            unsigned);
extern template HevcStatus decode_pcm_samples<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t,
                                                             std::uint32_t, unsigned);

}  // namespace quib::hevc
