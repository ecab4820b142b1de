#pragma once

#include <optional>

#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/icc/matrix_shaper_converter.h"
#include "layer-core/base/result.h"

namespace quib {

// The two conversions around a gain map: from the base image's RGB into the linear RGB of
// the application space, and from there to linear sRGB.
struct GainMapColorConverters {
  MatrixShaperConverter into;
  MatrixShaperConverter out_of;
};

// The application space is the base image's own unless an application profile is given.
Result<GainMapColorConverters> gainmap_color_converters(
    const ProfileSource& base, const std::optional<ProfileSource>& application);

Rgb32 to_gainmap_space(const GainMapColorConverters& converters, const Rgb32& rgb);
Rgb32 from_gainmap_space(const GainMapColorConverters& converters, const Rgb32& rgb);

}  // namespace quib
