#pragma once

#include <cstdint>

#include "layer-photo/icc/icc_parse.h"
#include "layer-core/base/result.h"

namespace quib {

// The colour class of an accepted profile.
enum class ColorClass : std::uint8_t { Rgb = 0, Gray = 1, Cmyk = 2 };

// Whether a profile may be imported: it must parse and convert to the sRGB working-space
// profile. The result is its colour class.
Result<ColorClass> accept_embedded_icc(const ProfileSource& source);

}  // namespace quib
