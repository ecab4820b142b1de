#include "layer-core/color/rgb_color.h"

#include <cmath>
#include <span>

#include "layer-core/color/transfer_curve.h"

namespace quib {
namespace {

bool all_finite(std::span<const float> values) {
  for (float value : values)
    if (!std::isfinite(value)) return false;
  return true;
}

Vector3 widen(const std::array<float, 3>& values) { return {values[0], values[1], values[2]}; }

Vector3 encoded_rgb(const RgbColor& color) { return {color.rgba[0], color.rgba[1], color.rgba[2]}; }

// A value in the target space with the given R, G, B narrowed, the colour's own alpha
// and no linear RGB; it must pass the value check.
Result<RgbColor> converted_value(const RgbColor& color, WorkingSpace target, const Vector3& rgb) {
  RgbColor result{target,
                  {static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                   static_cast<float>(rgb[2]), color.rgba[3]},
                  std::nullopt};
  TRY(check_color_value(result));
  return result;
}

// Encoded R, G, B in the target space: from the linear value when the colour carries
// one, else by converting the encoded value.
Vector3 reencoded_rgb(const RgbColor& color, WorkingSpace target) {
  if (!color.linear_rgb || target == color.space)
    return convert_encoded_rgb(color.space, target, encoded_rgb(color));
  return encode_rgb(
      apply_matrix3(working_space_matrix(color.space, target), widen(*color.linear_rgb)), target);
}

// The conversions below take a colour that has passed its check.

Result<RgbColor> reencode_color_value(const RgbColor& color, WorkingSpace target) {
  return converted_value(color, target, reencoded_rgb(color, target));
}

Result<RgbColor> linearize_color_value(const RgbColor& color, WorkingSpace target) {
  Vector3 linear =
      color.linear_rgb ? widen(*color.linear_rgb) : decode_rgb(encoded_rgb(color), color.space);
  if (target != color.space)
    linear = apply_matrix3(working_space_matrix(color.space, target), linear);
  return converted_value(color, target, linear);
}

}  // namespace

Status check_color_value(const RgbColor& color) {
  if (!all_finite(color.rgba) || !(color.rgba[3] >= 0.0f && color.rgba[3] <= 1.0f))
    return fail("Color requires finite RGB and alpha between 0 and 1");
  if (!color.linear_rgb) return {};
  const std::array<float, 3> readout = transfer_from_linear(*color.linear_rgb, color.space);
  const bool agrees =
      readout[0] == color.rgba[0] && readout[1] == color.rgba[1] && readout[2] == color.rgba[2];
  if (!all_finite(*color.linear_rgb) || !agrees)
    return fail("Linear color and encoded readout disagree");
  return {};
}

Status normalize_color_value(const RgbColor& color) {
  TRY(check_color_value(color));
  for (WorkingSpace target : kWorkingSpaces) {
    TRY(reencode_color_value(color, target));
    TRY(linearize_color_value(color, target));
  }
  return {};
}

}  // namespace quib
