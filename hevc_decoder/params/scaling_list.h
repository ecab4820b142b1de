#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {

// Scaling factors per sizeId (0: 4×4 … 3: 32×32) and matrixId (0..2 intra Y, Cb, Cr;
// 3..5 inter Y, Cb, Cr), each in raster order of its coefficient matrix: factor (x, y)
// at x + 4·y for sizeId 0 (the other 48 bytes 0), at x + 8·y for the 8×8 matrices of
// sizeId 1..3. 16×16 and 32×32 blocks upsample their 8×8 matrix and take `dc` at (0, 0).
struct ScalingLists {
  std::array<std::array<std::array<std::uint8_t, 64>, 6>, 4> lists{};
  std::array<std::array<std::uint8_t, 6>, 2> dc{};  // sizeId 2 and 3

  friend bool operator==(const ScalingLists&, const ScalingLists&) = default;
};

ScalingLists default_scaling_lists();

// scaling_list_data(): updates `lists` in place over the defaults the caller put there.
HevcStatus parse_scaling_list_data(BitReader& reader, ScalingLists& lists);

}  // namespace quib::hevc
