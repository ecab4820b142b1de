#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_array.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/effect_model/effect_visibility.h"
#include "layer-core/effect_parts/effect_option.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {

// What a number measures.
enum class ParameterDimension : std::uint8_t {
  Scalar,
  Count,
  Angle,
  Time,
  SourcePixels,
  CompositionPixels,
  Normalized
};

// How a number's control maps its position to the value.
struct NumericMapping {
  enum class Type : std::uint8_t { Linear, Log, Power };

  Type type = Type::Linear;
  // Only for Power.
  double exponent = 0;
};

struct NumberParameterKind {
  float min = 0;
  float max = 0;
  float step = 0;
  std::uint8_t decimals = 0;
  SharedText unit;
};

struct ChoiceParameterKind {
  SharedArray<EffectOption> options;
};

struct ToggleParameterKind {};
struct ColorParameterKind {};
struct CurveParameterKind {};
struct GradientParameterKind {};
struct Lut3dParameterKind {};
struct TextureParameterKind {};

// The type of a parameter's value with its range or options; the alternatives stand in
// the order of EffectValueKind, so a parameter of one kind takes values of that kind.
using EffectParameterKind =
    std::variant<NumberParameterKind, ToggleParameterKind, ChoiceParameterKind, ColorParameterKind,
                 CurveParameterKind, GradientParameterKind, Lut3dParameterKind, TextureParameterKind>;

inline EffectValueKind parameter_value_kind(const EffectParameterKind& kind) {
  return static_cast<EffectValueKind>(kind.index());
}

// One user-adjustable input of an effect program.
struct EffectParameter {
  ParameterDimension dimension = ParameterDimension::Scalar;
  bool opaque = false;
  SharedText key;
  ResourceLabel label;
  std::optional<ResourceLabel> section;
  std::optional<SharedText> page;
  std::optional<EffectVisibility> visible_when;
  std::optional<std::array<double, 2>> soft_bounds;
  NumericMapping mapping;
  EffectParameterKind kind;
  EffectValue default_value;

  EffectValueKind value_kind() const { return parameter_value_kind(kind); }
  const NumberParameterKind* number() const { return std::get_if<NumberParameterKind>(&kind); }
  const ChoiceParameterKind* choice() const { return std::get_if<ChoiceParameterKind>(&kind); }
};

// The object (11 members, unknown ones skipped) or the array of the 11 values; "key",
// "label", "kind" and "default" are required.
JsonResult<EffectParameter> parse_effect_parameter(EffectJsonReader& reader);
JsonResult<std::vector<EffectParameter>> parse_effect_parameter_list(EffectJsonReader& reader);
JsonResult<EffectParameterKind> parse_effect_parameter_kind(EffectJsonReader& reader);
JsonResult<NumericMapping> parse_numeric_mapping(EffectJsonReader& reader);
JsonResult<ParameterDimension> parse_parameter_dimension(EffectJsonReader& reader);

// All 11 members in declared order, absent optional values as null.
void serialize_effect_parameter(JsonSink& sink, const EffectParameter& parameter);
void serialize_effect_parameter_kind(JsonSink& sink, const EffectParameterKind& kind);
void serialize_numeric_mapping(JsonSink& sink, const NumericMapping& mapping);

}  // namespace quib
