#pragma once

#include <cstdint>
#include <variant>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

enum class AnalysisKind : std::uint8_t { LocalIllumination, Dehaze };

// A colour lookup: the keys of the program's lut3d parameter and of its colour space choice.
struct Lut3dAuxiliary {
  SharedText resource;
  SharedText color_space;

  friend bool operator==(const Lut3dAuxiliary&, const Lut3dAuxiliary&) = default;
};

// An analysis of the source that the program takes as extra input.
struct AnalysisAuxiliary {
  AnalysisKind analysis = AnalysisKind::LocalIllumination;

  friend bool operator==(const AnalysisAuxiliary&, const AnalysisAuxiliary&) = default;
};

// A program's extra input, tagged by "kind": "lut3d" or "analysis".
using EffectAuxiliary = std::variant<Lut3dAuxiliary, AnalysisAuxiliary>;

JsonResult<EffectAuxiliary> parse_effect_auxiliary(EffectJsonReader& reader);
void serialize_effect_auxiliary(JsonSink& sink, const EffectAuxiliary& auxiliary);

}  // namespace quib
