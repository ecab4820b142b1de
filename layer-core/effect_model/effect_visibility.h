#pragma once

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_value.h"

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
