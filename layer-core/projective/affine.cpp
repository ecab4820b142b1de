/*
 * Inverts and tests float affine mappings, doing the inverse arithmetic in doubles and rejecting
 * any input or result that is not finite.
 */
#include "layer-core/projective/affine.h"

#include <array>
#include <cmath>

namespace quib {

std::optional<Affine> invert_affine(const Affine& affine) {
  const std::array<float, 6> coefficients = {affine.a, affine.b, affine.c, affine.d, affine.e, affine.f};
  for (float value : coefficients)
    if (!std::isfinite(value)) return std::nullopt;
  const double a = affine.a, b = affine.b, c = affine.c, d = affine.d, e = affine.e, f = affine.f;
  const double det = d * a - c * b;
  // Example: a = 2, d = 3, b = c = 0 gives det 6 and inverse coefficients 0.5, 0, 0, 1/3, −e/2,
  // −f/3.
  if (det == 0 || std::isnan(det)) return std::nullopt;
  const std::array<float, 6> inverse = {
      static_cast<float>(d / det),           static_cast<float>(-b / det),
      static_cast<float>(-c / det),          static_cast<float>(a / det),
      static_cast<float>((c * f - d * e) / det), static_cast<float>((b * e - a * f) / det)};
  // A tiny det can push a coefficient past the float range, which shows here as infinity.
  for (float value : inverse)
    if (!std::isfinite(value)) return std::nullopt;
  return Affine{inverse[0], inverse[1], inverse[2], inverse[3], inverse[4], inverse[5]};
}

// Compares as floats, so −0 counts as 0 and a NaN never matches.
bool is_identity(const Affine& affine) { return affine == Affine{}; }

}  // namespace quib
