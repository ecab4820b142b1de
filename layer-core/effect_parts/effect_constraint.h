#pragma once

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

// The one kind of constraint, "ordered_numbers": the number parameter `lower` stays at
// least `gap` below the number parameter `upper`.
struct EffectConstraint {
  SharedText lower;
  SharedText upper;
  float gap = 0;
};

// {"kind": "ordered_numbers", "lower", "upper", "gap"} with the tag anywhere, or
// ["ordered_numbers", lower, upper, gap].
JsonResult<EffectConstraint> read_effect_constraint(EffectJsonReader& reader);
void serialize_effect_constraint(JsonSink& sink, const EffectConstraint& constraint);

}  // namespace quib
