#pragma once

#include "layer-core/effects/effect_json_reader.h"
#include "layer-core/effects/effect_value.h"
#include "layer-core/effects/json_sink.h"
#include "layer-core/effects/shared_text.h"

namespace quib {

// A parameter is shown only while the parameter named by `key` holds `value`.
struct EffectVisibility {
  SharedText key;
  EffectValue value;
};

// {"key": text, "value": value} or [key, value]; unknown keys skipped.
JsonResult<EffectVisibility> read_effect_visibility(EffectJsonReader& reader);
void serialize_effect_visibility(JsonSink& sink, const EffectVisibility& visibility);

}  // namespace quib
