#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_model/effect_value_map.h"

namespace quib {

// An effect object of a drawing: a shared program and one value per parameter, in the
// order of the program's parameters.
struct EffectInstance {
  EffectProgramRef program;
  std::vector<EffectValue> values;
};

// A copy of every parameter's declared default, in parameter order.
std::vector<EffectValue> default_effect_values(std::span<const EffectParameter> parameters);

// The program at its defaults, unchecked: for programs whose defaults are known valid.
EffectInstance effect_with_defaults(EffectProgramRef program);

// The program at its defaults with the given values set in ascending byte order of their
// keys, then validated as a whole.
Result<EffectInstance> effect_with_values(EffectProgramRef program, const EffectValueMap& values);

// Sets the value of the first parameter with this key: checked, an opaque colour made
// fully opaque, a number clamped into what the ordered-number constraints leave open given
// the instance's other values, checked again with the colour lookup. On failure the
// instance is unchanged.
Status set_effect_value(EffectInstance& instance, std::string_view key, EffectValue value);

}  // namespace quib
