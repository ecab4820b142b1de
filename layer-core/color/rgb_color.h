#pragma once

#include <array>
#include <optional>

#include "layer-core/base/result.h"
#include "layer-core/color/working_space.h"

namespace quib {

// A colour value given in a working space.
struct RgbColor {
  WorkingSpace space = WorkingSpace::Srgb;
  // Encoded R, G, B (the space's transfer applied) and alpha.
  std::array<float, 4> rgba{};
  // The same colour as linear RGB, when the value carries it.
  std::optional<std::array<float, 3>> linear_rgb;
};

// Finite components, alpha in [0, 1], and a linear value that encodes bit for bit
// to the encoded R, G, B.
Status check_color_value(const RgbColor& color);

// The value passes its check, and its conversions into every working space, both
// re-encoded and linear, pass theirs too. The converted values are not kept.
Status normalize_color_value(const RgbColor& color);

}  // namespace quib
