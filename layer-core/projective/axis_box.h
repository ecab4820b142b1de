#pragma once

#include <limits>

#include "layer-core/projective/affine.h"

namespace quib {

// An axis-aligned box from (x0, y0) to (x1, y1).
struct AxisBox {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;

  bool operator==(const AxisBox&) const = default;
};

// The box that holds nothing: (+∞, +∞, −∞, −∞).
inline constexpr AxisBox kEmptyBox{std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity()};

// Lower corner above the upper one on either axis.
inline bool is_inverted(const AxisBox& box) { return box.x1 < box.x0 || box.y1 < box.y0; }

// The box widened by `amount` on every side.
AxisBox widen_box(const AxisBox& box, float amount);

// The bounding box of the box's four corners mapped through the affine; a NaN coordinate is
// passed over.
AxisBox map_box(const AxisBox& box, const Affine& affine);

}  // namespace quib
