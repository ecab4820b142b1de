#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>

#include "layer-core/base/result.h"
#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_parts/effect_option.h"

namespace quib {

inline constexpr char kInvalidParameterValue[] = "Invalid effect parameter value";
inline constexpr char kUnknownConstrainedParameter[] = "Unknown constrained parameter";
inline constexpr char kSelfConstraint[] = "A parameter cannot constrain itself";
inline constexpr char kOrderedParametersNumeric[] = "Ordered parameters must be numeric";

// Whether a parameter's own description is sound (key, labels, numeric presentation,
// opacity, dimension) and `value` is acceptable for it; the first failing rule's message.
Status check_parameter_value(const EffectParameter& parameter, const EffectValue& value);

// A finite number within the parameter's range; the pixel dimensions widen the range to
// at least [-65536 (or 0 when the minimum is not negative), 65536].
bool number_in_range(const EffectParameter& parameter, float number);

// Every option value is 1 to 256 bytes and differs from the earlier ones; every label is valid.
bool check_choice_options(std::span<const EffectOption> options);

// The indexes of the first parameters with the lower and the upper key.
Result<std::pair<std::size_t, std::size_t>> resolve_ordered_pair(
    std::span<const EffectParameter> parameters, std::string_view lower, std::string_view upper);

}  // namespace quib
