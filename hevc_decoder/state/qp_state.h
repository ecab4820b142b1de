#pragma once

#include <cstdint>

namespace quib::hevc {

// The quantization state that the coding-unit decoder carries from one coding unit to
// the next within a picture (H.265 7.4.9.14, 8.6.1).
struct QpState {
  std::int32_t CuQpDeltaVal = 0;
  std::int32_t CuQpOffsetCb = 0;
  std::int32_t CuQpOffsetCr = 0;
  std::int32_t qp_y_current = 0;  // QpY of the coding unit being decoded
  std::int32_t qp_y_prev = 0;     // QpY of the last coding unit decoded
  std::int32_t qp_y_pred = 0;     // qPY_PRED of the current quantization group
  bool IsCuQpDeltaCoded = false;
  bool IsCuChromaQpOffsetCoded = false;
  // Set at the start of a slice, a tile and, with wavefronts, a CTB row: the next
  // quantization group predicts from SliceQpY.
  bool qp_prev_reset = false;
  // A quantization group has started and its qPY_PRED is not derived yet.
  bool group_pending = false;
};

}  // namespace quib::hevc
