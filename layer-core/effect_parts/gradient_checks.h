#pragma once

#include "layer-core/base/result.h"
#include "layer-core/color/rgb_color.h"
#include "layer-core/effect_parts/gradient_definition.h"

namespace quib {

// The colour rule of effect values: the colour value normalises (finite RGB, alpha in
// [0, 1], a linear value that agrees with its encoded readout).
bool is_valid_color(const RgbColor& color);

// 2 to 32 stops; positions in [0, 1], the first 0, strictly increasing, the last 1; every
// colour valid. Fails with "Invalid gradient".
Status check_gradient(const GradientDefinition& gradient);

}  // namespace quib
