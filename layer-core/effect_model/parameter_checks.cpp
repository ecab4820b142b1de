/*
 * Checks one effect parameter's own description and a candidate value for it, and provides helpers
 * for number ranges, choice option lists and turning two parameter keys into indexes.
 * check_parameter_value applies the rules in a fixed order and returns the message of the first
 * one that fails. Metadata and presentation come first, then the opacity and Count rules, then a
 * value check. The value check first requires the value's kind to match the parameter's kind, then
 * applies that kind's rules. Number values go through number_in_range, so pixel dimensions accept
 * values beyond the declared bounds.
 */
#include "layer-core/effect_model/parameter_checks.h"

#include <algorithm>
#include <cmath>

#include "layer-core/effect_model/color_lookup_checks.h"
#include "layer-core/effect_parts/gradient_checks.h"

namespace quib {
namespace {

constexpr std::size_t kKeyLimit = 128;
constexpr std::size_t kOptionLimit = 256;
constexpr std::uint8_t kDecimalsLimit = 6;
constexpr std::size_t kCurvePointsMin = 2;
constexpr std::size_t kCurvePointsMax = 32;
// Half-width of the range that pixel-dimension numbers are always allowed to span, whatever the
// declared bounds.
constexpr double kPixelRange = 65536;

bool check_metadata(const EffectParameter& parameter) {
  return !parameter.key.empty() && parameter.key.size() <= kKeyLimit &&
         check_resource_label(parameter.label, kEffectLabelLimit) &&
         (!parameter.section || check_resource_label(*parameter.section, kEffectLabelLimit));
}

bool check_number_presentation(const EffectParameter& parameter,
                               const NumberParameterKind& number) {
  // Soft bounds must be finite, ordered and inside the hard range. With min 0 and max 100, (10,
  // 50) passes, while (-5, 50) fails because min > lower. A NaN bound passes the comparisons but
  // fails isfinite.
  if (parameter.soft_bounds) {
    auto [lower, upper] = *parameter.soft_bounds;
    if (upper > double{number.max} || double{number.min} > lower || lower > upper ||
        !std::isfinite(lower) || !std::isfinite(upper))
      return false;
  }
  switch (parameter.mapping.type) {
    case NumericMapping::Type::Linear:
      return true;
    case NumericMapping::Type::Log:
      // A log mapping needs a strictly positive minimum, because the logarithm of zero or a
      // negative number is undefined.
      return number.min > 0;
    case NumericMapping::Type::Power: {
      double exponent = parameter.mapping.exponent;
      return std::isfinite(exponent) && exponent >= 0.125 && exponent <= 8;
    }
  }
  // Reached only when the mapping type is outside the listed cases.
  return false;
}

Status check_presentation(const EffectParameter& parameter) {
  if (const NumberParameterKind* number = parameter.number()) {
    if (!check_number_presentation(parameter, *number))
      return fail("Invalid numeric effect presentation");
  } else if (parameter.soft_bounds || parameter.mapping.type != NumericMapping::Type::Linear) {
    return fail("Numeric presentation on nonnumeric effect parameter");
  }
  return {};
}

// For example, 3.0 is whole and 3.5 is not; callers pass only finite numbers.
bool is_whole(float number) { return std::trunc(number) == number; }

bool check_number(const EffectParameter& parameter, const NumberParameterKind& kind, float value) {
  // The declared kind must itself be sound: finite ordered bounds, a positive step and at most 6
  // decimals. These rules are checked again for every value.
  if (!std::isfinite(kind.min) || !std::isfinite(kind.max) || kind.max < kind.min ||
      !std::isfinite(kind.step) || !(kind.step > 0) || kind.decimals > kDecimalsLimit)
    return false;
  // This can accept a value outside [min, max] when the parameter has a pixel dimension.
  if (!number_in_range(parameter, value)) return false;
  // A Count needs whole bounds and a whole value, so 2.5 fails even when it lies inside the range.
  return parameter.dimension != ParameterDimension::Count ||
         (is_whole(kind.min) && is_whole(kind.max) && is_whole(value));
}

bool in_unit_interval(float coordinate) { return coordinate >= 0 && coordinate <= 1; }

bool check_curve(const CurveValue& curve) {
  const std::vector<CurvePoint>& points = curve.points;
  if (points.size() < kCurvePointsMin || points.size() > kCurvePointsMax) return false;
  // The curve must span the whole x range, starting exactly at 0 and ending exactly at 1.
  if (points.front()[0] != 0 || points.back()[0] != 1) return false;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!in_unit_interval(points[i][0]) || !in_unit_interval(points[i][1])) return false;
    // X must strictly increase, so a repeated x fails: for 0, 0.5, 0.5, 1 the check fails at i =
    // 2.
    if (i > 0 && !(points[i][0] > points[i - 1][0])) return false;
  }
  return true;
}

bool check_choice(const ChoiceParameterKind& kind, const ChoiceValue& choice) {
  // With no options, no index is accepted.
  return kind.options.size() <= kOptionLimit && choice.index < kind.options.size() &&
         check_choice_options(kind.options.items());
}

bool check_value(const EffectParameter& parameter, const EffectValue& value) {
  // The kinds are matched first so that each case below can dereference the alternative it reads.
  if (value.kind() != parameter.value_kind()) return false;
  switch (value.kind()) {
    case EffectValueKind::Number:
      return check_number(parameter, *parameter.number(), *value.get_if<float>());
    case EffectValueKind::Toggle:
      return true;
    case EffectValueKind::Choice:
      return check_choice(*parameter.choice(), *value.get_if<ChoiceValue>());
    case EffectValueKind::Color:
      return is_valid_color(*value.get_if<RgbColor>());
    case EffectValueKind::Curve:
      return check_curve(*value.get_if<CurveValue>());
    case EffectValueKind::Gradient:
      return check_gradient(*value.get_if<GradientDefinition>()).has_value();
    case EffectValueKind::Lut3d: {
      const auto& table = value.get_if<Lut3dValue>()->table;
      // A lookup value without a table is accepted; only a table that is present is checked.
      return !table || check_color_lookup_value(*table);
    }
    case EffectValueKind::Texture: {
      const auto& source = value.get_if<TextureValue>()->source;
      // A texture value without a source is likewise accepted.
      return !source || check_paper_source(*source).has_value();
    }
  }
  return false;
}

// Gives the index of the first parameter with the key; any later duplicates are ignored.
std::optional<std::size_t> first_with_key(std::span<const EffectParameter> parameters,
                                          std::string_view key) {
  auto found = std::ranges::find_if(
      parameters, [key](const EffectParameter& parameter) { return parameter.key == key; });
  if (found == parameters.end()) return std::nullopt;
  return static_cast<std::size_t>(found - parameters.begin());
}

}  // namespace

Status check_parameter_value(const EffectParameter& parameter, const EffectValue& value) {
  if (!check_metadata(parameter)) return fail("Invalid effect parameter metadata");
  TRY(check_presentation(parameter));
  // Only colour parameters may be opaque, and only number parameters may be Counts.
  if (parameter.opaque && parameter.value_kind() != EffectValueKind::Color)
    return fail("Opaque requires a color parameter");
  if (parameter.dimension == ParameterDimension::Count &&
      parameter.value_kind() != EffectValueKind::Number)
    return fail("Count requires a number parameter");
  if (!check_value(parameter, value)) return fail(kInvalidParameterValue);
  return {};
}

// Gives false for parameters that are not numbers and for NaN or infinite numbers. For pixel
// dimensions the lower bound becomes min(min, -65536) when min is negative, and 0 otherwise; the
// upper bound becomes max(max, 65536). So min -10, max 100 gives [-65536, 65536], and min 5, max
// 100 gives [0, 65536].
bool number_in_range(const EffectParameter& parameter, float number) {
  const NumberParameterKind* kind = parameter.number();
  if (!kind || !std::isfinite(number)) return false;
  double lower = kind->min;
  double upper = kind->max;
  if (parameter.dimension == ParameterDimension::SourcePixels ||
      parameter.dimension == ParameterDimension::CompositionPixels) {
    lower = lower < 0 ? std::min(lower, -kPixelRange) : 0;
    upper = std::max(upper, kPixelRange);
  }
  return number >= lower && number <= upper;
}

// Each option is compared with every earlier one, so duplicates are found in quadratic time. An
// empty list passes.
bool check_choice_options(std::span<const EffectOption> options) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    const SharedText& value = option_value(options[i]);
    if (value.empty() || value.size() > kOptionLimit) return false;
    const auto* labeled = std::get_if<LabeledOption>(&options[i]);
    if (labeled && !check_resource_label(labeled->label, kEffectLabelLimit)) return false;
    auto earlier = options.first(i);
    if (std::ranges::any_of(earlier, [&](const EffectOption& other) {
          return option_value(other) == value;
        }))
      return false;
  }
  return true;
}

Result<std::pair<std::size_t, std::size_t>> resolve_ordered_pair(
    std::span<const EffectParameter> parameters, std::string_view lower, std::string_view upper) {
  // Each key resolves to its first occurrence.
  std::optional<std::size_t> lower_index = first_with_key(parameters, lower);
  std::optional<std::size_t> upper_index = first_with_key(parameters, upper);
  if (!lower_index || !upper_index) return fail(kUnknownConstrainedParameter);
  // The two indexes are equal only when both keys name the same parameter.
  if (*lower_index == *upper_index) return fail(kSelfConstraint);
  return std::pair(*lower_index, *upper_index);
}

}  // namespace quib
