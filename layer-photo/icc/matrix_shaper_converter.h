#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "layer-photo/icc/icc_profile.h"
#include "layer-photo/icc/tone_curve.h"
#include "layer-core/base/result.h"
#include "layer-core/color/matrix3.h"
#include "layer-core/color/rendering_intent.h"

namespace quib {

using RgbCurveEvaluators = std::array<CurveEvaluator, 3>;
using Rgb32 = std::array<float, 3>;

// The reader's own conversion between two matrix-shaper RGB profiles: the source's curves
// (encoded to linear), one matrix, the destination's curves inverted (linear to encoded).
struct MatrixShaperConverter {
  RgbCurveEvaluators input_curves;
  RgbCurveEvaluators output_curves;
  // Destination colorant matrix inverted, times the source colorant matrix.
  Matrix3 matrix;
};

// Whether all nine entries are finite (colorants are held in the same shape).
bool all_entries_finite(const Matrix3& matrix);

// The red, green and blue colorants of a profile as the columns of a matrix.
Matrix3 colorant_matrix(const IccProfile& profile);

// The inverse of a 3 × 3 matrix; the identity when its determinant is exactly zero.
Matrix3 icc_matrix_inverse(const Matrix3& matrix);

// The evaluators of a profile's red, green and blue curves, forward or inverted.
Result<RgbCurveEvaluators> extract_rgb_curves(const IccProfile& profile, bool inverse);

// The source media white divided by the destination's, component by component.
Result<Vector3> media_white_ratio(const IccProfile& source, const IccProfile& destination);

// None when either profile is not a matrix shaper.
Result<std::optional<MatrixShaperConverter>> build_matrix_shaper_converter(
    const IccProfile& source, const IccProfile& destination, RenderingIntent intent);

// Curves on magnitudes with the sign kept, the matrix in double precision, then the
// output curves likewise.
Rgb32 apply_matrix_shaper(const MatrixShaperConverter& converter, const Rgb32& rgb);

}  // namespace quib
