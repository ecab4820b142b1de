#pragma once

#include <cstdint>

#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/inter/motion_vector_prediction.h"

namespace quib::hevc {

// mvd_coding() (H.265 7.3.8.9): MvdLX, each component kept to its low 16 bits.
MotionVector decode_mvd_coding(CabacDecoder& cabac, ContextSet& contexts);

// abs_mvd_minus2 + 2 with its mvd_sign_flag applied: a first-order Exp-Golomb value of
// bypass bins whose prefix stops after 30 one-bins, in wrapping 32-bit arithmetic.
std::int32_t read_abs_mvd_minus2(CabacDecoder& cabac);

}  // namespace quib::hevc
