#pragma once

#include <cstdint>

namespace quib {

// ICC rendering intents, in ICC numbering.
enum class RenderingIntent : std::uint8_t {
  Perceptual = 0,
  RelativeColorimetric = 1,
  Saturation = 2,
  AbsoluteColorimetric = 3,
};

}  // namespace quib
