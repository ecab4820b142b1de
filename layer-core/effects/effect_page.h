#pragma once

#include "layer-core/effects/effect_json_reader.h"
#include "layer-core/effects/json_sink.h"
#include "layer-core/effects/resource_label.h"
#include "layer-core/effects/shared_text.h"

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
