#pragma once

#include <array>
#include <optional>

#include "layer-core/color/working_space.h"

namespace quib {

// The first working space, in the order sRGB, Display P3, Adobe RGB, ProPhoto, whose red,
// green, blue and white xy all lie within 1e-5 of the chromaticities (red x, y, green x,
// y, blue x, y, white x, y), differences taken in single precision; a NaN never matches.
std::optional<WorkingSpace> exr_match_primaries(const std::array<float, 8>& chromaticities);

}  // namespace quib
