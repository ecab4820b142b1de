#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/inter/motion_vector_prediction.h"
#include "hevc_decoder/state/ctu_context.h"
#include "hevc_decoder/state/part_mode.h"

namespace quib::hevc {

// The prediction blocks of a coding unit of side `size` at (x_cb, y_cb), in order.
struct PartitionRects {
  std::array<PuRect, 4> rects{};
  unsigned count = 0;
};
PartitionRects partition_rects(PartMode part_mode, std::uint32_t x_cb, std::uint32_t y_cb, std::uint32_t size);

// Where a prediction block lies in its coding unit.
struct PredictionUnitPlace {
  unsigned log2_cb_size = 3;
  unsigned ct_depth = 0;
  bool skip = false;  // cu_skip_flag
  PartMode part_mode = kPart2Nx2N;
  unsigned part_idx = 0;
};

// prediction_unit() (H.265 7.3.8.6): parses the block's syntax, derives its motion by
// merging or from the vector predictors, and stores it over the block in the motion
// field. Returns merge_flag.
template <typename Sample>
bool decode_prediction_unit(CtuContext<Sample>& ctu, const PuRect& pu, const PredictionUnitPlace& place);

extern template bool decode_prediction_unit<std::uint8_t>(CtuContext<std::uint8_t>&, const PuRect&,
                                                          const PredictionUnitPlace&);
extern template bool decode_prediction_unit<std::uint16_t>(CtuContext<std::uint16_t>&, const PuRect&,
                                                           const PredictionUnitPlace&);

}  // namespace quib::hevc
