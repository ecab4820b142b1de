#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

inline constexpr char kUnsupportedHeifColorPrimaries[] = "Unsupported HEIF/AVIF color primaries";

// The colour space of an imported HEIF or AVIF photo: an ICC profile, or a working space
// without one.
struct AvifColorSpace {
  std::optional<ContentRef> icc_profile;
  WorkingSpace working_space = WorkingSpace::Srgb;
  // The file said nothing about its colours and sRGB is assumed.
  bool profile_assumed = false;
};

// The space of a picture with these code points and, when the image carries one, this ICC
// profile (which then decides, its bytes copied).
Result<AvifColorSpace> avif_color_profile(const ColorCodePoints& code_points,
                                          std::optional<std::span<const std::uint8_t>> icc_profile);

}  // namespace quib
