#include "layer-core/projective/image_affine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace quib {
namespace {

__extension__ using Unsigned128 = unsigned __int128;

// A nonzero product of two doubles held exactly: sign, a 106-bit significand whose top bit
// is bit 105, and a binary exponent. Zero products have no significand.
struct ExactProduct {
  bool negative = false;
  Unsigned128 significand = 0;
  int exponent = 0;

  bool operator==(const ExactProduct&) const = default;
};

// The significand of |x| as a 53-bit integer (top bit 52) and the exponent that goes with it.
std::uint64_t integer_significand(double x, int& exponent) {
  double fraction = std::frexp(std::fabs(x), &exponent);
  exponent -= 53;
  return static_cast<std::uint64_t>(std::ldexp(fraction, 53));
}

std::optional<ExactProduct> exact_product(double x, double y) {
  if (x == 0 || y == 0) return std::nullopt;
  int x_exponent = 0;
  int y_exponent = 0;
  std::uint64_t x_significand = integer_significand(x, x_exponent);
  std::uint64_t y_significand = integer_significand(y, y_exponent);
  ExactProduct product{(x < 0) != (y < 0), Unsigned128{x_significand} * y_significand,
                       x_exponent + y_exponent};
  // The product of two 53-bit significands has 105 or 106 bits; one form for both.
  if (product.significand >> 105 == 0) {
    product.significand <<= 1;
    product.exponent -= 1;
  }
  return product;
}

bool all_finite(const ImageAffine& affine) {
  const std::array<double, 6> coefficients = {affine.a, affine.b, affine.c, affine.d, affine.e, affine.f};
  return std::all_of(coefficients.begin(), coefficients.end(), [](double value) { return std::isfinite(value); });
}

// One column divided by its largest magnitude; false when a nonzero coefficient underflows to 0.
bool normalize_column(double first, double second, double& scale, double& first_out, double& second_out) {
  scale = std::max(std::fabs(first), std::fabs(second));
  first_out = first / scale;
  second_out = second / scale;
  return !(first != 0 && first_out == 0) && !(second != 0 && second_out == 0);
}

}  // namespace

bool exact_products_equal(double x, double y, double z, double w) {
  return exact_product(x, y) == exact_product(z, w);
}

Result<NormalizedAffine> check_image_affine(const ImageAffine& affine) {
  if (!all_finite(affine)) return fail(kNonfiniteImageAffine);
  if (exact_products_equal(affine.a, affine.d, affine.b, affine.c)) return fail(kSingularImageAffine);
  NormalizedAffine normalized;
  if (!normalize_column(affine.a, affine.b, normalized.first_scale, normalized.a, normalized.b) ||
      !normalize_column(affine.c, affine.d, normalized.second_scale, normalized.c, normalized.d))
    return fail(kImageAffineCoefficients);
  // c′·b′ and its rounding error taken apart, so that δ is a′·d′ − b′·c′ almost exactly.
  const double cross = normalized.c * normalized.b;
  normalized.determinant = std::fma(normalized.a, normalized.d, -cross) -
                           std::fma(normalized.b, normalized.c, -cross);
  if (normalized.determinant == 0) return fail(kImageAffineDeterminant);
  return normalized;
}

ImageAffine image_affine_inverse(const NormalizedAffine& n, double e, double f) {
  ImageAffine inverse;
  inverse.a = n.d / (n.determinant * n.first_scale);
  inverse.b = -n.b / (n.determinant * n.second_scale);
  inverse.c = -n.c / (n.determinant * n.first_scale);
  inverse.d = n.a / (n.determinant * n.second_scale);
  inverse.e = -std::fma(inverse.a, e, inverse.c * f);
  inverse.f = -std::fma(inverse.b, e, inverse.d * f);
  return inverse;
}

Status check_image_affine_inverse(const ImageAffine& affine) {
  NormalizedAffine normalized = TRY(check_image_affine(affine));
  if (!all_finite(image_affine_inverse(normalized, affine.e, affine.f))) return fail(kImageAffineInverse);
  return {};
}

Status check_image_bounds(const ImageAffine& affine, std::uint32_t width, std::uint32_t height) {
  TRY(check_image_affine_inverse(affine));
  const double w = width;
  const double h = height;
  const std::array<std::array<double, 2>, 4> corners = {{{0, 0}, {w, 0}, {0, h}, {w, h}}};
  for (const auto& [x, y] : corners) {
    // Every corner is computed in full, a coefficient times 0 included.
    double mapped_x = affine.a * x + affine.c * y + affine.e;
    double mapped_y = affine.b * x + affine.d * y + affine.f;
    if (!std::isfinite(mapped_x) || !std::isfinite(mapped_y)) return fail(kImageAffineBounds);
  }
  return {};
}

}  // namespace quib
