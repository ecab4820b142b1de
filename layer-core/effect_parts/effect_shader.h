#pragma once

#include <string_view>
#include <variant>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/shared_array.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/raster/raster_content.h"

namespace quib {

// One WGSL source: a byte content holding the text, under its own identity.
using ShaderSource = ContentRef;

// The whole WGSL text, read from JSON.
struct InlineShader {
  ShaderSource source;
};

// Built-in module file names, not yet resolved to their texts.
struct ShaderModules {
  SharedArray<SharedText> names;
};

// Resolved sources, in order.
struct LinkedShader {
  SharedArray<ShaderSource> sources;
};

// The code of a program or of a lookup: a string, an array of module names, or
// {"sources": [texts]}.
using EffectShader = std::variant<InlineShader, ShaderModules, LinkedShader>;

// Copies the text once into a new content under a new random identity.
ShaderSource new_shader_source(std::string_view text);
std::string_view shader_text(const ShaderSource& source);

JsonResult<EffectShader> parse_effect_shader(EffectJsonReader& reader);

}  // namespace quib
