#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "layer-core/color/rgb_color.h"
#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_model/paper_source.h"
#include "layer-core/effect_parts/gradient_definition.h"
#include "layer-core/effect_parts/lut3d.h"

namespace quib {

// The eight kinds of values, in the order of their tags; a parameter of one kind takes
// values of the same kind.
enum class EffectValueKind : std::uint8_t {
  Number,
  Toggle,
  Choice,
  Color,
  Curve,
  Gradient,
  Lut3d,
  Texture
};

// The index of the chosen option of a choice parameter.
struct ChoiceValue {
  std::uint32_t index = 0;
};

using CurvePoint = std::array<float, 2>;

struct CurveValue {
  std::vector<CurvePoint> points;
};

// No table is chosen while the table is null.
struct Lut3dValue {
  std::shared_ptr<const Lut3d> table;
};

struct TextureValue {
  std::optional<PaperSource> source;
};

// The value of one effect parameter.
struct EffectValue {
  using Payload = std::variant<float, bool, ChoiceValue, RgbColor, CurveValue, GradientDefinition,
                               Lut3dValue, TextureValue>;
  Payload payload;

  EffectValueKind kind() const { return static_cast<EffectValueKind>(payload.index()); }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&payload);
  }
};

// {"kind": name, "value": payload} (the members in either order, other members skipped,
// "value" left out only for lut3d and texture), or the array [kind, payload]. Reading a
// texture payload resolves it against the texture catalogue.
JsonResult<EffectValue> read_effect_value(EffectJsonReader& reader);
JsonResult<std::vector<EffectValue>> read_effect_value_list(EffectJsonReader& reader);

// {"kind":name,"value":payload}; an absent table or paper source as null.
void serialize_effect_value(JsonSink& sink, const EffectValue& value);

}  // namespace quib
