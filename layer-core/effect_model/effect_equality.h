#pragma once

#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_parts/effect_shader.h"

namespace quib {

// Equality by value, field by field: texts by their bytes, floats by IEEE equality (−0
// equals +0, NaN equals nothing), lists element by element, shader sources by their text
// (never by identity), colour lookups by their descriptors, paper images by content
// identity and content, paper textures by program and values.
bool effect_program_eq(const EffectProgram& a, const EffectProgram& b);
bool effect_value_eq(const EffectValue& a, const EffectValue& b);
bool effect_parameter_eq(const EffectParameter& a, const EffectParameter& b);
bool effect_shader_eq(const EffectShader& a, const EffectShader& b);

}  // namespace quib
