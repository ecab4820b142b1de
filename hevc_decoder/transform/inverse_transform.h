#pragma once

#include <cstdint>

#include "hevc_decoder/residual/residual_block.h"

namespace quib::hevc {

// The transformation of a block's scaled coefficients into residual samples (H.265
// 8.6.4.2, then the bit-depth shift of 8.6.2), in place: the 4 × 4 DST when `dst` is set
// for a 4 × 4 block (intra luma), else the DCT of the block's size. Columns and rows past
// the block's nonzero extent are never read.
void inverse_transform_block(ResidualBlock& block, unsigned bit_depth, bool dst);

}  // namespace quib::hevc
