#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "layer-photo/icc/icc_profile.h"
#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/color_description.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// Where a colour description's colours are defined: its embedded profile, or a working space.
using ProfileSource = std::variant<ContentRef, WorkingSpace>;

ProfileSource profile_source(const ColorDescription& description);

// The size and header test of profile bytes; the result is the declared size.
Result<std::uint32_t> check_icc_header(std::span<const std::uint8_t> bytes);

// Checks and reads a profile source; a working space gives its named profile. The profile
// must be of an image device class and of the RGB, gray or CMYK colour space.
Result<IccProfile> parse_icc_profile(const ProfileSource& source);

}  // namespace quib
