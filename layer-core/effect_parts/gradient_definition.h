#pragma once

#include <cstdint>
#include <vector>

#include "layer-core/color/rgb_color.h"
#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"

namespace quib {

enum class GradientInterpolation : std::uint8_t { LinearRgb, Oklab, Classic };

struct GradientStop {
  float position = 0;
  RgbColor color;
};

// The payload of a gradient value: its stops in the order read (nothing sorted, merged
// or limited here) and how colours between them are mixed.
struct GradientDefinition {
  std::vector<GradientStop> stops;
  GradientInterpolation interpolation = GradientInterpolation::LinearRgb;
};

// {"stops": [...], "interpolation": name} or [stops, interpolation]; both required,
// unknown keys skipped.
JsonResult<GradientDefinition> read_gradient_definition(EffectJsonReader& reader);
void write_gradient_definition(JsonSink& sink, const GradientDefinition& gradient);

}  // namespace quib
