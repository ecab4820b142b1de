/*
 * Grows boxes and bounds the image of a box under a float affine mapping.
 */
#include "layer-core/projective/axis_box.h"

#include <array>
#include <cmath>

namespace quib {

// A negative amount shrinks the box and can leave it inverted.
AxisBox widen_box(const AxisBox& box, float amount) {
  return {box.x0 - amount, box.y0 - amount, box.x1 + amount, box.y1 + amount};
}

AxisBox map_box(const AxisBox& box, const Affine& affine) {
  const std::array<std::array<float, 2>, 4> corners = {
      {{box.x0, box.y0}, {box.x1, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}}};
  // Starting from the empty box lets the first corner set every bound; if every corner maps to NaN
  // the result stays inverted.
  AxisBox mapped = kEmptyBox;
  for (const auto& [x, y] : corners) {
    float mapped_x = affine.a * x + affine.c * y + affine.e;
    float mapped_y = affine.b * x + affine.d * y + affine.f;
    // fmin and fmax give the other operand when one is NaN.
    mapped.x0 = std::fmin(mapped.x0, mapped_x);
    mapped.x1 = std::fmax(mapped.x1, mapped_x);
    mapped.y0 = std::fmin(mapped.y0, mapped_y);
    mapped.y1 = std::fmax(mapped.y1, mapped_y);
  }
  return mapped;
}

}  // namespace quib
