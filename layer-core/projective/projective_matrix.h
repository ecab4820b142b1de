#pragma once

#include <array>
#include <optional>

namespace quib {

// A 3 × 3 projective mapping in 32-bit floats, row by row: (x, y) to
// ((m0·x + m1·y + m2) / w, (m3·x + m4·y + m5) / w) with w = m6·x + m7·y + m8. The default is
// the identity.
struct ProjectiveMatrix {
  std::array<float, 9> m = {1, 0, 0, 0, 1, 0, 0, 0, 1};

  bool operator==(const ProjectiveMatrix&) const = default;
};

// Nine elements in 64-bit floats, row by row.
using WideMatrix = std::array<double, 9>;

// The adjugate divided by the determinant, in 64-bit floats and not normalised; nothing when
// the determinant is 0 or not finite.
std::optional<WideMatrix> exact_inverse(const ProjectiveMatrix& matrix);

// Every element divided by m8 when m8 > 0, else by the largest of |m6|, |m7|, |m8| (a
// positive, finite divisor), as 32-bit floats that must all be finite.
std::optional<ProjectiveMatrix> normalize_projective(const WideMatrix& matrix);

// exact_inverse, normalised.
std::optional<ProjectiveMatrix> invert_projective(const ProjectiveMatrix& matrix);

// The product second × first (apply `first`, then `second`) in 64-bit floats, normalised.
std::optional<ProjectiveMatrix> compose_projective(const ProjectiveMatrix& first,
                                                   const ProjectiveMatrix& second);

}  // namespace quib
