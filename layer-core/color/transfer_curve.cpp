/*
 * Implements the working spaces' transfer curves in double precision. Each piecewise curve works
 * on a magnitude, and magnitude_curve picks the curve for a space and direction. The public
 * functions restore the sign and apply the curve per channel, and transfer_from_linear narrows the
 * result to float.
 */
#include "layer-core/color/transfer_curve.h"

#include <cmath>

namespace quib {
namespace {

double srgb_to_linear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((0.055 + v) / 1.055, 2.4);
}

double srgb_from_linear(double v) {
  // The branches meet at the threshold, since 12.92 × 0.0031308 ≈ 0.04045, the decode threshold;
  // the exponent is 1/2.4.
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 0.4166666666666667) - 0.055;
}

// Adobe RGB's gamma is 563/256 exactly.
double adobe_to_linear(double v) { return std::pow(v, 2.19921875); }

// The reciprocal of the 563/256 decode exponent.
double adobe_from_linear(double v) { return std::pow(v, 0.4547069271758437); }

double pro_photo_to_linear(double v) { return v <= 0.03125 ? v * 0.0625 : std::pow(v, 1.8); }

double pro_photo_from_linear(double v) {
  // 16 × 0.001953125 = 0.03125, so this threshold maps onto the decode threshold, where the 0.0625
  // slope undoes it.
  return v <= 0.001953125 ? 16.0 * v : std::pow(v, 0.5555555555555556);
}

double magnitude_curve(double v, WorkingSpace space, bool to_linear) {
  const double magnitude = std::fabs(v);
  switch (space) {
    case WorkingSpace::Srgb:
    case WorkingSpace::DisplayP3:
      // Display P3 shares the sRGB curve.
      return to_linear ? srgb_to_linear(magnitude) : srgb_from_linear(magnitude);
    case WorkingSpace::AdobeRgb:
      return to_linear ? adobe_to_linear(magnitude) : adobe_from_linear(magnitude);
    case WorkingSpace::ProPhoto:
      return to_linear ? pro_photo_to_linear(magnitude) : pro_photo_from_linear(magnitude);
  }
  // Reached only for a value outside WorkingSpace's enumerators, and leaves the magnitude
  // unchanged.
  return magnitude;
}

}  // namespace

double decode_transfer(double encoded, WorkingSpace space) {
  // For example, an encoded -0.5 in sRGB decodes to about -0.214, the mirror of 0.5.
  return std::copysign(magnitude_curve(encoded, space, true), encoded);
}

double encode_transfer(double linear, WorkingSpace space) {
  return std::copysign(magnitude_curve(linear, space, false), linear);
}

Vector3 decode_rgb(const Vector3& encoded, WorkingSpace space) {
  return {decode_transfer(encoded[0], space), decode_transfer(encoded[1], space),
          decode_transfer(encoded[2], space)};
}

Vector3 encode_rgb(const Vector3& linear, WorkingSpace space) {
  return {encode_transfer(linear[0], space), encode_transfer(linear[1], space),
          encode_transfer(linear[2], space)};
}

Vector3 transfer_to_linear(const std::array<float, 3>& encoded, WorkingSpace space) {
  return decode_rgb({encoded[0], encoded[1], encoded[2]}, space);
}

std::array<float, 3> transfer_from_linear(const std::array<float, 3>& linear, WorkingSpace space) {
  const Vector3 encoded = encode_rgb({linear[0], linear[1], linear[2]}, space);
  return {static_cast<float>(encoded[0]), static_cast<float>(encoded[1]),
          static_cast<float>(encoded[2])};
}

}  // namespace quib
