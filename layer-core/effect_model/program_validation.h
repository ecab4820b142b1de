#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_parts/effect_pass.h"

namespace quib {

// The one gate for an effect program with the values it is to run with (one per
// parameter): its structure, every parameter with its default and its value, the
// ordered-number constraints and the colour lookup declaration, in a fixed order. Gives
// the message of the first failing rule.
Status validate_effect_program(const EffectProgram& program, std::span<const EffectValue> values);

// Every byte an ASCII letter, an underscore, or an ASCII digit that is not the first byte.
bool check_entry_name(std::string_view name);

// The declared maximum of the first number parameter with this key whose minimum is not
// negative, times the scale; nothing when the scale is negative or not finite, or no such
// parameter exists.
std::optional<double> parameter_footprint(const EffectProgram& program, std::string_view key,
                                          float scale);
// The padding plus each term's parameter_footprint; nothing when a term has none.
std::optional<double> sum_footprint(const EffectProgram& program,
                                    std::span<const EffectSamplingParameter> terms,
                                    std::uint32_t padding);

// The value of the first parameter with this key; nothing when none has it or the values
// are too few.
const EffectValue* value_by_key(const EffectProgram& program, std::span<const EffectValue> values,
                                std::string_view key);

}  // namespace quib
