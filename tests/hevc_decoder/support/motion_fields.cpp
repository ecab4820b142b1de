/*
 * Helpers for motion tests. l0, l1 and bi build BlockMotion values whose pred_flags mark the lists
 * in use: 1 for list 0, 2 for list 1, 3 for both. motion_test_maps and collocated_picture set up
 * the current and the collocated picture state. describe renders motion as text for assertion
 * messages.
 */
#include "tests/hevc_decoder/support/motion_fields.h"

#include <memory>

#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::test {

BlockMotion l0(std::int16_t x, std::int16_t y, std::int8_t ref_idx) {
  BlockMotion motion;
  motion.mv_l0 = {x, y};
  motion.ref_idx_l0 = ref_idx;
  motion.pred_flags = 1;
  return motion;
}

BlockMotion l1(std::int16_t x, std::int16_t y, std::int8_t ref_idx) {
  BlockMotion motion;
  motion.mv_l1 = {x, y};
  motion.ref_idx_l1 = ref_idx;
  motion.pred_flags = 2;
  return motion;
}

BlockMotion bi(BlockMotion list0, BlockMotion list1) {
  // Takes every list 0 field from the first argument and only the list 1 vector and index from the
  // second. The pred_flags of both inputs are ignored.
  BlockMotion motion = list0;
  motion.mv_l1 = list1.mv_l1;
  motion.ref_idx_l1 = list1.ref_idx_l1;
  motion.pred_flags = 3;
  return motion;
}

CodingMaps<std::uint8_t> motion_test_maps(std::uint32_t decoded_ctbs) {
  // The maps are sized from the SPS that parsed_sps builds with no overrides.
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(parsed_sps({}));
  // Sets slice_addr to slice 0 for CTBs 0 to decoded_ctbs - 1 in raster order; for example, 5
  // marks CTBs 0 to 4. Later CTBs keep the value they were allocated with.
  for (std::uint32_t ctb = 0; ctb < decoded_ctbs; ++ctb) maps.slice_addr[ctb] = 0;
  return maps;
}

SharedPicture collocated_picture(std::int32_t poc, std::vector<std::int32_t> ref_poc_list0) {
  auto picture = std::make_shared<DecodedPicture>();
  picture->poc = poc;
  picture->ref_poc_list0 = std::move(ref_poc_list0);
  // A stride of 16 with 16 × 16 entries gives one default-constructed BlockMotion per 4 × 4 luma
  // block over 64 × 64 samples.
  picture->motion_stride = 16;
  picture->motion.resize(16 * 16);
  return picture;
}

std::string describe(const BlockMotion& motion) {
  // For example, l0(4, -2) is rendered as "L0(4,-2)r0".
  auto list = [](const char* name, const std::array<std::int16_t, 2>& mv, std::int8_t ref_idx) {
    return std::string(name) + "(" + std::to_string(mv[0]) + "," + std::to_string(mv[1]) + ")r" +
           std::to_string(ref_idx);
  };
  switch (motion.pred_flags) {
    case 1:
      return list("L0", motion.mv_l0, motion.ref_idx_l0);
    case 2:
      return list("L1", motion.mv_l1, motion.ref_idx_l1);
    case 3:
      return "BI " + list("L0", motion.mv_l0, motion.ref_idx_l0) + " " + list("L1", motion.mv_l1, motion.ref_idx_l1);
    // Any pred_flags other than 1, 2 or 3 is described as "none".
    default:
      return "none";
  }
}

}  // namespace quib::hevc::test
