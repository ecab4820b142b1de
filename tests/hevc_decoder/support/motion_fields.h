#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hevc_decoder/state/block_motion.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/decoded_picture.h"

namespace quib::hevc::test {

// Motion predicting from list 0, list 1 or both.
BlockMotion l0(std::int16_t x, std::int16_t y, std::int8_t ref_idx = 0);
BlockMotion l1(std::int16_t x, std::int16_t y, std::int8_t ref_idx = 0);
BlockMotion bi(BlockMotion list0, BlockMotion list1);

// The maps of the 64 × 64 test picture (16 × 16 CTBs, 4 × 4 of them) whose first
// `decoded_ctbs` CTBs in raster order belong to slice 0, tile 0.
CodingMaps<std::uint8_t> motion_test_maps(std::uint32_t decoded_ctbs = 16);

// Stores `motion` over the luma rectangle (multiples of 4).
template <typename Sample>
void set_motion(CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                std::uint32_t height, const BlockMotion& motion) {
  for (std::uint32_t row = y / 4; row < (y + height) / 4; ++row) {
    for (std::uint32_t column = x / 4; column < (x + width) / 4; ++column)
      maps.motion[row * maps.block_stride + column] = motion;
  }
}

// A finished picture whose motion field covers the 64 × 64 test picture, all intra.
SharedPicture collocated_picture(std::int32_t poc, std::vector<std::int32_t> ref_poc_list0);

// "L0(4,-2)r0", "L1(..)r1", "BI L0(..)r0 L1(..)r1" or "none".
std::string describe(const BlockMotion& motion);

}  // namespace quib::hevc::test
