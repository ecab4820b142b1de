#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// Table 9-50 – ctxIdxMap[ i ]: sigCtx of sig_coeff_flag in 4 × 4 blocks
// by i = (yC << 2) + xC; position 15 never carries the flag (0 here).
inline constexpr std::array<std::uint8_t, 16> kCtxIdxMap = {0, 1, 4, 5, 2, 3, 4, 5, 6, 6, 8, 8, 7, 7, 8, 0};

}  // namespace quib::hevc
