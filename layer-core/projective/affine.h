#pragma once

#include <optional>

namespace quib {

// A planar mapping in 32-bit floats: (x, y) to (a·x + c·y + e, b·x + d·y + f). The default
// is the identity.
struct Affine {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float e = 0;
  float f = 0;

  // Coefficients compared by value.
  bool operator==(const Affine&) const = default;
};

// The inverse, computed in 64-bit floats from det = d·a − c·b: nothing when a coefficient is
// not finite, det is 0 or NaN, or an inverse coefficient is not finite as a 32-bit float.
std::optional<Affine> invert_affine(const Affine& affine);

// Exactly 1, 0, 0, 1, 0, 0.
bool is_identity(const Affine& affine);

}  // namespace quib
