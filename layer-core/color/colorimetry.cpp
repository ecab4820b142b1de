/*
 * Builds colour matrices from xy chromaticities. Each chromaticity becomes XYZ with Y = 1.
 * rgb_to_xyz_matrix scales each primary's column so that RGB white lands on the given white.
 * bradford_adaptation moves XYZ into Bradford cone space, scales it by the ratio of the two
 * whites, and moves it back.
 */
#include "layer-core/color/colorimetry.h"

namespace quib {
namespace {

constexpr Matrix3 kBradfordCone = {{
    {0.8951, 0.2664, -0.1614},
    {-0.7502, 1.7135, 0.0367},
    {0.0389, -0.0685, 1.0296},
}};

// The inverse of the cone matrix, held as constants rather than computed.
constexpr Matrix3 kBradfordConeInverse = {{
    {0.9869929054667123, -0.14705425642099013, 0.15996265166373122},
    {0.43230526972339456, 0.5183602715367776, 0.0492912282128556},
    {-0.008528664575177328, 0.04004282165408487, 0.9684866957875501},
}};

}  // namespace

Vector3 chromaticity_to_xyz(Chromaticity xy) {
  // Divides by y, so y must be non-zero; D65 (0.3127, 0.3290) gives about (0.9505, 1, 1.0891).
  return {xy.x / xy.y, 1.0, (1.0 - xy.x - xy.y) / xy.y};
}

Matrix3 rgb_to_xyz_matrix(const Primaries& primaries, Chromaticity white) {
  const Vector3 red = chromaticity_to_xyz(primaries.red);
  const Vector3 green = chromaticity_to_xyz(primaries.green);
  const Vector3 blue = chromaticity_to_xyz(primaries.blue);
  const Matrix3 columns = {{
      {red[0], green[0], blue[0]},
      {red[1], green[1], blue[1]},
      {red[2], green[2], blue[2]},
  }};
  // Solves columns × scale = white XYZ, so that the three primaries, each weighted by its scale,
  // add up to the white.
  const Vector3 scale = apply_matrix3(invert_matrix3(columns), chromaticity_to_xyz(white));
  Matrix3 result = columns;
  for (auto& row : result)
    for (int column = 0; column < 3; ++column) row[column] *= scale[column];
  return result;
}

Matrix3 bradford_adaptation(Chromaticity source_white, Chromaticity destination_white) {
  const Vector3 source_cone = apply_matrix3(kBradfordCone, chromaticity_to_xyz(source_white));
  const Vector3 destination_cone =
      apply_matrix3(kBradfordCone, chromaticity_to_xyz(destination_white));
  Matrix3 gain{};
  // Each gain is the ratio of destination to source cone response; equal whites give unit gains,
  // and the result is then the stored inverse times the cone matrix.
  for (int i = 0; i < 3; ++i) gain[i][i] = destination_cone[i] / source_cone[i];
  return multiply_matrix3(kBradfordConeInverse, multiply_matrix3(gain, kBradfordCone));
}

}  // namespace quib
