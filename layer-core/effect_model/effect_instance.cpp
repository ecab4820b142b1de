/*
 * Builds and edits effect instances, a program plus one value per parameter. Setting a value finds
 * the parameter by key, checks the value, adjusts it (opaque colours get full alpha, numbers are
 * clamped into what the ordered constraints leave given the other current values), checks it again
 * and tests the colour lookup with the new value in place, writing it only when every step
 * succeeds. effect_with_values applies a whole map this way on top of the defaults and then
 * validates the program against the final values.
 */
#include "layer-core/effect_model/effect_instance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layer-core/effect_model/color_lookup_checks.h"
#include "layer-core/effect_model/parameter_checks.h"
#include "layer-core/effect_model/parameter_values.h"
#include "layer-core/effect_model/program_validation.h"

namespace quib {
namespace {

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The largest float not above `bound`, and the smallest not below it.
float float_at_or_below(double bound) {
  auto narrowed = static_cast<float>(bound);
  // Narrowing rounds to nearest and may land above bound, in which case one step toward −∞
  // corrects it: the float nearest 0.1 is about 0.10000000149, above 0.1, so the float just below
  // that is returned.
  return double{narrowed} > bound ? std::nextafter(narrowed, -kInfinity) : narrowed;
}

float float_at_or_above(double bound) {
  auto narrowed = static_cast<float>(bound);
  return double{narrowed} < bound ? std::nextafter(narrowed, kInfinity) : narrowed;
}

struct NumberInterval {
  float low = -kInfinity;
  float high = kInfinity;
};

// What the program's constraints leave open for the parameter at `index`, given the
// instance's current values.
Result<NumberInterval> open_interval(const EffectInstance& instance, std::size_t index) {
  NumberInterval interval;
  const EffectProgram& program = *instance.program;
  for (const EffectConstraint& constraint : program.constraints) {
    auto [lower, upper] = TRY(resolve_ordered_pair(program.parameters.items(),
                                                   constraint.lower.view(),
                                                   constraint.upper.view()));
    const float* lower_value = instance.values[lower].get_if<float>();
    const float* upper_value = instance.values[upper].get_if<float>();
    if (!lower_value || !upper_value) return fail(kOrderedParametersNumeric);
    if (index == lower) {
      // For the lower parameter the upper value minus the gap caps its high end, summed in double
      // so nothing is rounded before float_at_or_below picks the float under it: upper 1 and gap
      // 0.25 give high 0.75. A NaN sum, as infinity minus infinity gives, leaves that side open.
      double bound = double{*upper_value} - double{constraint.gap};
      if (!std::isnan(bound)) interval.high = std::min(interval.high, float_at_or_below(bound));
    } else if (index == upper) {
      double bound = double{*lower_value} + double{constraint.gap};
      if (!std::isnan(bound)) interval.low = std::max(interval.low, float_at_or_above(bound));
    }
  }
  // Several constraints can tighten the same side; if the ends cross there is no admissible value,
  // and std::clamp below needs low not above high.
  if (interval.low > interval.high) return fail("Conflicting parameter constraints");
  return interval;
}

Status adjust_value(const EffectInstance& instance, std::size_t index, EffectValue& value) {
  const EffectParameter& parameter = instance.program->parameters[index];
  // Alpha is forced only for opaque parameters; other colours keep theirs.
  if (auto* color = std::get_if<RgbColor>(&value.payload); color && parameter.opaque) {
    color->rgba[3] = 1.0f;
  } else if (auto* number = std::get_if<float>(&value.payload)) {
    NumberInterval interval = TRY(open_interval(instance, index));
    *number = std::clamp(*number, interval.low, interval.high);
  }
  return {};
}

}  // namespace

std::vector<EffectValue> default_effect_values(std::span<const EffectParameter> parameters) {
  std::vector<EffectValue> values;
  values.reserve(parameters.size());
  for (const EffectParameter& parameter : parameters) values.push_back(parameter.default_value);
  return values;
}

EffectInstance effect_with_defaults(EffectProgramRef program) {
  std::vector<EffectValue> values = default_effect_values(program->parameters.items());
  return {std::move(program), std::move(values)};
}

Result<EffectInstance> effect_with_values(EffectProgramRef program, const EffectValueMap& values) {
  // Values are set one at a time in the map's order, so each clamp sees the values set before it;
  // the final validation then checks the whole set together.
  EffectInstance instance = effect_with_defaults(std::move(program));
  for (const auto& [key, value] : values.entries())
    TRY(set_effect_value(instance, key.view(), value));
  TRY(validate_effect_program(*instance.program, instance.values));
  return instance;
}

Status set_effect_value(EffectInstance& instance, std::string_view key, EffectValue value) {
  const EffectProgram& program = *instance.program;
  auto found = std::ranges::find_if(program.parameters, [key](const EffectParameter& parameter) {
    return parameter.key == key;
  });
  if (found == program.parameters.end()) return fail("Unknown effect parameter");
  auto index = static_cast<std::size_t>(found - program.parameters.begin());
  // Checked before adjusting so the adjustment sees a value of the right kind, and again after
  // because clamping or forcing alpha changes the value.
  TRY(check_parameter_value(*found, value));
  TRY(adjust_value(instance, index, value));
  TRY(check_parameter_value(*found, value));
  // The colour lookup check sees the current values with only this index replaced; the instance is
  // written only after every check passes, so a failure leaves it as it was.
  TRY(check_color_lookup(program, ParameterValues(instance.values).replacing(index, value)));
  instance.values[index] = std::move(value);
  return {};
}

}  // namespace quib
