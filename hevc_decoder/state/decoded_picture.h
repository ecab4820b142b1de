#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hevc_decoder/state/block_motion.h"
#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

enum ReferenceMarking : std::uint8_t {
  kUnusedForReference = 0,
  kShortTermReference = 1,
  kLongTermReference = 2,
};

// A finished picture as the decoded picture buffer keeps it: the uncropped planes and
// motion taken over from its coding maps. Shared by the buffer and the reference lists.
struct DecodedPicture {
  PixelData y;
  PixelData cb;
  PixelData cr;
  std::vector<BlockMotion> motion;  // per 4 × 4 luma block of the padded picture
  std::vector<std::int32_t> ref_poc_list0;
  std::vector<std::int32_t> ref_poc_list1;
  std::uint8_t reference_marking = kShortTermReference;
  bool output_done = true;  // handed out the moment it completes
  std::uint64_t motion_stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t poc = 0;
  std::uint8_t block_log2 = 2;
  std::uint8_t ctb_log2_size = 4;
};

using SharedPicture = std::shared_ptr<DecodedPicture>;
// The decoded picture buffer and the reference picture lists: shared pictures in order.
using PictureList = std::vector<SharedPicture>;

}  // namespace quib::hevc
