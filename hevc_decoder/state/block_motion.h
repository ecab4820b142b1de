#pragma once

#include <array>
#include <cstdint>

namespace quib::hevc {

// The motion of one 4 × 4 luma block. Bit 0 of pred_flags marks list 0 as used, bit 1
// list 1; the fields of an unused list mean nothing. 0 means no inter motion.
struct BlockMotion {
  std::array<std::int16_t, 2> mv_l0{};  // quarter luma samples, horizontal then vertical
  std::array<std::int16_t, 2> mv_l1{};
  std::int8_t ref_idx_l0 = 0;
  std::int8_t ref_idx_l1 = 0;
  std::uint8_t pred_flags = 0;

  friend bool operator==(const BlockMotion&, const BlockMotion&) = default;
};

}  // namespace quib::hevc
