/*
 * Maps between the decoded picture and the image as shown after the clean aperture crop, the
 * rotation and the mirror. displayed_size gives the shown size, and output_to_source_position
 * takes a shown pixel back to the decoded sample it comes from.
 */
#include "layer-photo/photo/heif/properties/display_geometry.h"

namespace quib {
namespace {

constexpr std::uint8_t kMirrorTopBottom = 0;

// Rotations 1 and 3 are odd quarter turns, which exchange width and height.
bool exchanges_sides(std::uint8_t rotation) { return rotation % 2 == 1; }

}  // namespace

Result<ImageSize> displayed_size(const ItemProperties& properties, std::uint32_t width,
                                 std::uint32_t height) {
  const CleanApertureCrop crop = TRY(apply_clean_aperture(properties, width, height));
  if (exchanges_sides(properties.rotation)) return ImageSize{crop.height, crop.width};
  return ImageSize{crop.width, crop.height};
}

PixelPosition output_to_source_position(const ItemProperties& properties,
                                        const CleanApertureCrop& crop, std::uint32_t x,
                                        std::uint32_t y) {
  const std::uint32_t cw = crop.width;
  const std::uint32_t ch = crop.height;
  const bool exchanged = exchanges_sides(properties.rotation);
  const std::uint32_t shown_width = exchanged ? ch : cw;
  const std::uint32_t shown_height = exchanged ? cw : ch;
  // The mirror acts on shown coordinates, so it is undone first, within the shown size.
  if (properties.mirror) {
    if (*properties.mirror == kMirrorTopBottom)
      y = shown_height - 1 - y;
    else
      x = shown_width - 1 - x;
  }
  PixelPosition source;
  switch (properties.rotation) {
    case 0:
      source = {x, y};
      break;
    // Example: a 4 × 3 crop turned once is shown 3 × 4, and shown (0, 0) comes from source (3, 0),
    // the crop's top-right corner.
    case 1:
      source = {cw - 1 - y, x};
      break;
    case 2:
      source = {cw - 1 - x, ch - 1 - y};
      break;
    // Only rotation 3 reaches here, because read_rotation accepts nothing above 3.
    default:
      source = {y, ch - 1 - x};
      break;
  }
  return {source.x + crop.x, source.y + crop.y};
}

}  // namespace quib
