#pragma once

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {

// A named group under which parameters are presented; parameters name it by `id`.
struct EffectPage {
  SharedText id;
  ResourceLabel label;

  friend bool operator==(const EffectPage&, const EffectPage&) = default;
};

JsonResult<EffectPage> read_effect_page(EffectJsonReader& reader);
void serialize_effect_page(JsonSink& sink, const EffectPage& page);

}  // namespace quib
