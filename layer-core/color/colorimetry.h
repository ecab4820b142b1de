#pragma once

#include "layer-core/color/matrix3.h"

namespace quib {

// A CIE 1931 xy chromaticity.
struct Chromaticity {
  double x = 0.0;
  double y = 0.0;
};

// The xy chromaticities of an RGB space's red, green and blue primaries.
struct Primaries {
  Chromaticity red;
  Chromaticity green;
  Chromaticity blue;
};

inline constexpr Chromaticity kD65White = {0.3127, 0.3290};
inline constexpr Chromaticity kD50White = {0.3457, 0.3585};

// The primaries of ITU-R BT.2020 (their white is D65).
inline constexpr Primaries kRec2020Primaries = {{0.708, 0.292}, {0.17, 0.797}, {0.131, 0.046}};

// The XYZ of a chromaticity scaled to Y = 1: (x / y, 1, (1 − x − y) / y).
Vector3 chromaticity_to_xyz(Chromaticity xy);

// The matrix from linear RGB to XYZ: each primary's XYZ (Y = 1) as a column,
// the columns scaled so that RGB (1, 1, 1) maps to the white's XYZ with Y = 1.
Matrix3 rgb_to_xyz_matrix(const Primaries& primaries, Chromaticity white);

// The Bradford adaptation of XYZ from one white to another (both taken with Y = 1).
Matrix3 bradford_adaptation(Chromaticity source_white, Chromaticity destination_white);

}  // namespace quib
