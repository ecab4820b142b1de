#pragma once

#include <optional>

#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/color_description.h"

namespace quib {

// The working space a photo's document works in: its own named space when it has no
// embedded profile, else the first working space whose white and primaries match the
// profile's within 0.0002, or none (placement then uses ProPhoto).
Result<std::optional<WorkingSpace>> match_working_space(const ColorDescription& description);

}  // namespace quib
