/*
 * Inverts, composes and rescales 3 × 3 projective matrices, widening float elements to doubles for
 * the arithmetic and narrowing back only after normalize_projective has scaled the result. Scaling
 * every element by one positive number leaves the mapping unchanged, since the factor cancels in
 * the division by w, and it keeps w's sign.
 */
#include "layer-core/projective/projective_matrix.h"

#include <cmath>

namespace quib {
namespace {

WideMatrix widened(const ProjectiveMatrix& matrix) {
  WideMatrix wide;
  for (std::size_t i = 0; i < 9; ++i) wide[i] = matrix.m[i];
  return wide;
}

}  // namespace

std::optional<WideMatrix> exact_inverse(const ProjectiveMatrix& matrix) {
  const WideMatrix m = widened(matrix);
  // Cofactor expansion along the first row; the returned elements are the transposed cofactors,
  // each divided by det.
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) + m[1] * (m[5] * m[6] - m[3] * m[8]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!std::isfinite(det) || det == 0) return std::nullopt;
  return WideMatrix{(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det,
                    (m[1] * m[5] - m[2] * m[4]) / det, (m[5] * m[6] - m[3] * m[8]) / det,
                    (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                    (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det,
                    (m[0] * m[4] - m[1] * m[3]) / det};
}

std::optional<ProjectiveMatrix> normalize_projective(const WideMatrix& matrix) {
  // fmax passes over a NaN operand.
  const double divisor =
      matrix[8] > 0 ? matrix[8]
                    : std::fmax(std::fmax(std::fabs(matrix[6]), std::fabs(matrix[7])), std::fabs(matrix[8]));
  // Example: m8 = 2 divides every element by 2 and makes m8 1; m8 = −4 with m6 = 1 and m7 = 0
  // divides by 4, leaving m8 = −1. A bottom row of zeros or NaNs fails here.
  if (!(divisor > 0) || !std::isfinite(divisor)) return std::nullopt;
  ProjectiveMatrix normalized;
  for (std::size_t i = 0; i < 9; ++i) {
    normalized.m[i] = static_cast<float>(matrix[i] / divisor);
    if (!std::isfinite(normalized.m[i])) return std::nullopt;
  }
  return normalized;
}

std::optional<ProjectiveMatrix> invert_projective(const ProjectiveMatrix& matrix) {
  std::optional<WideMatrix> inverse = exact_inverse(matrix);
  if (!inverse) return std::nullopt;
  return normalize_projective(*inverse);
}

std::optional<ProjectiveMatrix> compose_projective(const ProjectiveMatrix& first,
                                                   const ProjectiveMatrix& second) {
  const WideMatrix a = widened(first);
  const WideMatrix b = widened(second);
  WideMatrix product;
  // product[3i + j] sums b's row i times a's column j, the matrix product second × first.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      product[3 * i + j] = b[3 * i] * a[j] + b[3 * i + 1] * a[3 + j] + b[3 * i + 2] * a[6 + j];
  return normalize_projective(product);
}

}  // namespace quib
