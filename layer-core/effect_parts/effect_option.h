#pragma once

#include <variant>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {

// An option with a display label.
struct LabeledOption {
  SharedText value;
  ResourceLabel label;

  friend bool operator==(const LabeledOption&, const LabeledOption&) = default;
};

// One entry of a choice parameter's options: its value text alone (a JSON string), or
// its value with a label ({"value": text, "label": label}).
using EffectOption = std::variant<SharedText, LabeledOption>;

// The text that identifies the option.
const SharedText& option_value(const EffectOption& option);

JsonResult<EffectOption> read_effect_option(EffectJsonReader& reader);
void serialize_effect_option(JsonSink& sink, const EffectOption& option);

}  // namespace quib
