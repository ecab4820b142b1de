#pragma once

#include "layer-core/color/rgb_color.h"
#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"

namespace quib {

// A working space by its variant name: "Srgb", "DisplayP3", "AdobeRgb", "ProPhoto".
JsonResult<WorkingSpace> read_working_space(EffectJsonReader& reader);

// {"space": name, "rgba": [r, g, b, a], "linear_rgb": [r, g, b] or null or absent}, or
// the array [space, rgba] / [space, rgba, linear_rgb]. Only shape and types are checked.
JsonResult<RgbColor> read_rgb_color(EffectJsonReader& reader);

// Members "space", "rgba" and, only when present, "linear_rgb".
void write_rgb_color(JsonSink& sink, const RgbColor& color);

}  // namespace quib
