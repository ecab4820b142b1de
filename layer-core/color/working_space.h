#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "layer-core/color/colorimetry.h"
#include "layer-core/color/matrix3.h"

namespace quib {

// The four named colour spaces a document can work in, in their fixed order.
enum class WorkingSpace : std::uint8_t { Srgb, DisplayP3, AdobeRgb, ProPhoto };

// The name written in records: "srgb", "display_p3", "adobe_rgb", "pro_photo".
constexpr std::string_view working_space_name(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::Srgb: return "srgb";
    case WorkingSpace::DisplayP3: return "display_p3";
    case WorkingSpace::AdobeRgb: return "adobe_rgb";
    case WorkingSpace::ProPhoto: return "pro_photo";
  }
  return "srgb";
}

inline constexpr std::array<WorkingSpace, 4> kWorkingSpaces = {
    WorkingSpace::Srgb, WorkingSpace::DisplayP3, WorkingSpace::AdobeRgb, WorkingSpace::ProPhoto};

// The chromaticities of the working spaces, one row per coordinate (red x, red y,
// green x, green y, blue x, blue y, white x, white y), each row in working-space order.
inline constexpr std::array<std::array<double, 4>, 8> kWorkingSpaceChromaticities = {{
    {0.64, 0.68, 0.64, 0.7347},
    {0.33, 0.32, 0.33, 0.2653},
    {0.30, 0.265, 0.21, 0.1596},
    {0.60, 0.69, 0.71, 0.8404},
    {0.15, 0.15, 0.15, 0.0366},
    {0.06, 0.06, 0.06, 0.0001},
    {0.3127, 0.3127, 0.3127, 0.3457},
    {0.3290, 0.3290, 0.3290, 0.3585},
}};

// The chromaticity whose x stands in the given row of the table and y in the next.
constexpr Chromaticity working_space_chromaticity(WorkingSpace space, int x_row) {
  const auto column = static_cast<std::size_t>(space);
  const auto row = static_cast<std::size_t>(x_row);
  return {kWorkingSpaceChromaticities[row][column], kWorkingSpaceChromaticities[row + 1][column]};
}

constexpr Primaries working_space_primaries(WorkingSpace space) {
  return {working_space_chromaticity(space, 0), working_space_chromaticity(space, 2),
          working_space_chromaticity(space, 4)};
}

// D65 for sRGB, Display P3 and Adobe RGB; D50 for ProPhoto.
constexpr Chromaticity working_space_white(WorkingSpace space) {
  return working_space_chromaticity(space, 6);
}

// Linear RGB of a working space to XYZ (Y = 1 at its own white).
Matrix3 working_space_rgb_to_xyz(WorkingSpace space);

// Linear RGB given by primaries and a white to linear RGB of the destination space,
// adapting the white to the destination's with Bradford.
Matrix3 primaries_to_working_space_matrix(const Primaries& source_primaries,
                                          Chromaticity source_white, WorkingSpace destination);

// Linear RGB of one working space to another with Bradford white adaptation;
// exactly the identity when the spaces are equal.
Matrix3 working_space_matrix(WorkingSpace source, WorkingSpace destination);

// The same without adaptation (absolute colorimetry: each space keeps its own white);
// exactly the identity when the spaces are equal.
Matrix3 working_space_matrix_absolute(WorkingSpace source, WorkingSpace destination);

// Linear BT.2020 RGB (D65) to linear sRGB.
Matrix3 rec2020_to_srgb_matrix();

// Encoded RGB of one working space to encoded RGB of another: decoded with the source's
// curve, converted with white adaptation and encoded with the destination's curve.
// A copy when the spaces are equal.
Vector3 convert_encoded_rgb(WorkingSpace source, WorkingSpace destination, const Vector3& rgb);

}  // namespace quib
