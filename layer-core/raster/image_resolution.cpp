/*
 * Validates a physical resolution: any zero numerator or denominator fails whatever the unit, so
 * even unit None needs four positive numbers.
 */
#include "layer-core/raster/image_resolution.h"

namespace quib {

Status check_resolution(const ImageResolution& resolution) {
  if (resolution.x_numerator == 0 || resolution.x_denominator == 0 ||
      resolution.y_numerator == 0 || resolution.y_denominator == 0)
    return fail("Image resolution must have positive numerators and denominators");
  return {};
}

}  // namespace quib
