/*
 * Builds and applies the reader's conversion between two matrix-shaper profiles. Each profile's
 * colorants become the columns of a matrix. The destination's inverse is multiplied by the
 * source's, which is first scaled by the media white ratio under absolute colorimetry. This matrix
 * sits between the source's forward curves and the destination's inverse curves.
 * apply_matrix_shaper runs the three stages in order, keeping the sign of each value.
 */
#include "layer-photo/icc/matrix_shaper_converter.h"

#include <cmath>

namespace quib {
namespace {

constexpr char kNoRgbCurve[] = "ICC profile has no RGB curve";
constexpr char kInvalidMediaWhite[] = "Invalid ICC media white point";
constexpr char kInvalidColorantMatrix[] = "Invalid ICC colorant matrix";

Result<CurveEvaluator> extract_curve(const IccProfile& profile, std::size_t channel,
                                     bool inverse) {
  // A profile without a curve for the channel fails the whole extraction.
  const cmsToneCurve* curve = profile.rgb_curve(channel);
  if (curve == nullptr) return fail(kNoRgbCurve);
  return inverse ? icc_curve_inverse(*curve) : icc_curve_forward(*curve);
}

// Evaluates a curve at the magnitude of a value and gives the result the value's sign.
float signed_curve(const CurveEvaluator& curve, float value) {
  // A negative value is mapped through the curve at its magnitude and then negated: -0.5 gives the
  // negative of curve(0.5), so the curve never sees a negative input.
  return std::copysign(std::fabs(curve(std::fabs(value))), value);
}

}  // namespace

bool all_entries_finite(const Matrix3& matrix) {
  // A single NaN or infinity anywhere makes the result false.
  for (const Vector3& row : matrix)
    for (double entry : row)
      if (!std::isfinite(entry)) return false;
  return true;
}

Matrix3 colorant_matrix(const IccProfile& profile) {
  const Colorants colorants = profile.colorants();
  Matrix3 matrix;
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 3; ++column) matrix[row][column] = colorants[column][row];
  return matrix;
}

Matrix3 icc_matrix_inverse(const Matrix3& m) {
  const double determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) +
                             m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2]) +
                             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Only an exactly zero determinant falls back to the identity. A tiny nonzero one is still
  // inverted, and any non-finite result is caught after the multiply.
  if (determinant == 0.0) return kIdentityMatrix3;
  return invert_matrix3(m);
}

Result<RgbCurveEvaluators> extract_rgb_curves(const IccProfile& profile, bool inverse) {
  CurveEvaluator red = TRY(extract_curve(profile, 0, inverse));
  CurveEvaluator green = TRY(extract_curve(profile, 1, inverse));
  CurveEvaluator blue = TRY(extract_curve(profile, 2, inverse));
  return RgbCurveEvaluators{std::move(red), std::move(green), std::move(blue)};
}

Result<Vector3> media_white_ratio(const IccProfile& source, const IccProfile& destination) {
  const Vector3 source_white = source.media_white();
  const Vector3 destination_white = destination.media_white();
  Vector3 ratio;
  for (std::size_t i = 0; i < 3; ++i) {
    // A zero destination component gives an infinite or NaN ratio, and a negative white gives a
    // ratio of at most zero; both are refused. Equal whites give (1, 1, 1).
    ratio[i] = source_white[i] / destination_white[i];
    if (!std::isfinite(ratio[i]) || ratio[i] <= 0.0) return fail(kInvalidMediaWhite);
  }
  return ratio;
}

Result<std::optional<MatrixShaperConverter>> build_matrix_shaper_converter(
    const IccProfile& source, const IccProfile& destination, RenderingIntent intent) {
  // Not an error: the empty result tells callers to use an engine transform instead.
  if (!source.is_matrix_shaper() || !destination.is_matrix_shaper()) return std::nullopt;
  Matrix3 source_matrix = colorant_matrix(source);
  if (intent == RenderingIntent::AbsoluteColorimetric) {
    const Vector3 ratio = TRY(media_white_ratio(source, destination));
    // Scaling row i scales every colorant's component i, which matches scale_colorants in the
    // transform builder.
    for (std::size_t row = 0; row < 3; ++row)
      for (double& entry : source_matrix[row]) entry *= ratio[row];
  }
  const Matrix3 matrix =
      multiply_matrix3(icc_matrix_inverse(colorant_matrix(destination)), source_matrix);
  if (!all_entries_finite(matrix)) return fail(kInvalidColorantMatrix);
  RgbCurveEvaluators input_curves = TRY(extract_rgb_curves(source, false));
  RgbCurveEvaluators output_curves = TRY(extract_rgb_curves(destination, true));
  return MatrixShaperConverter{std::move(input_curves), std::move(output_curves), matrix};
}

Rgb32 apply_matrix_shaper(const MatrixShaperConverter& converter, const Rgb32& rgb) {
  Vector3 linear;
  // The curves give floats. The matrix is applied in double precision and narrowed back to float
  // before the output curves.
  for (std::size_t i = 0; i < 3; ++i) linear[i] = signed_curve(converter.input_curves[i], rgb[i]);
  const Vector3 product = apply_matrix3(converter.matrix, linear);
  Rgb32 result;
  for (std::size_t i = 0; i < 3; ++i)
    result[i] = signed_curve(converter.output_curves[i], static_cast<float>(product[i]));
  return result;
}

}  // namespace quib
