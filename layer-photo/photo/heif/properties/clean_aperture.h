#pragma once

#include <cstdint>

#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidAvifCleanAperture[] = "Invalid AVIF clean aperture";
inline constexpr char kInvalidAvifCleanApertureOffset[] = "Invalid AVIF clean aperture offset";
inline constexpr char kAvifCleanApertureOverflow[] = "AVIF clean aperture overflow";
inline constexpr char kAvifCleanApertureExceedsImage[] = "AVIF clean aperture exceeds the image";

// The part of the decoded picture that is shown: its top-left origin and its size.
struct CleanApertureCrop {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const CleanApertureCrop&) const = default;
};

// The crop origin along one axis: (full − clean) / 2 + offset_n / offset_d, which must be a
// whole number from 0 to 2^32 − 1. `offset_d` is not 0.
Result<std::uint32_t> clean_aperture_offsets(std::uint32_t full, std::uint32_t clean,
                                             std::int32_t offset_n, std::uint32_t offset_d);

// The crop of a `width` × `height` picture: the whole picture without a clean aperture.
Result<CleanApertureCrop> apply_clean_aperture(const ItemProperties& properties,
                                               std::uint32_t width, std::uint32_t height);

}  // namespace quib
