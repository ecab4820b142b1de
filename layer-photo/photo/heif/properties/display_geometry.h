#pragma once

#include <cstdint>

#include "layer-photo/photo/heif/properties/clean_aperture.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-core/base/result.h"

namespace quib {

struct PixelPosition {
  std::uint32_t x = 0;
  std::uint32_t y = 0;

  bool operator==(const PixelPosition&) const = default;
};

struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const ImageSize&) const = default;
};

// The size of the shown image: the crop, its sides exchanged by an odd rotation.
Result<ImageSize> displayed_size(const ItemProperties& properties, std::uint32_t width,
                                 std::uint32_t height);

// The position in the decoded picture whose sample the shown pixel (x, y) shows: the mirror,
// then the rotation undone, then the crop origin added. (x, y) lies inside the shown image.
PixelPosition output_to_source_position(const ItemProperties& properties,
                                        const CleanApertureCrop& crop, std::uint32_t x,
                                        std::uint32_t y);

}  // namespace quib
