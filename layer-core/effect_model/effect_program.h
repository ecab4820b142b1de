#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/shared_array.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_parts/effect_auxiliary.h"
#include "layer-core/effect_parts/effect_constraint.h"
#include "layer-core/effect_parts/effect_lookup.h"
#include "layer-core/effect_parts/effect_page.h"
#include "layer-core/effect_parts/effect_pass.h"
#include "layer-core/effect_parts/effect_shader.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {

enum class EffectKind : std::uint8_t { Adjustment, Generator, Texture };
enum class EffectAlpha : std::uint8_t { Preserve, Filter };
enum class EffectSpace : std::uint8_t { Linear, Blending };
enum class EffectResolution : std::uint8_t { Native, Display };

// The complete description of one effect: what it is called, how the renderer treats
// it, its WGSL code, passes, lookups, extra input and parameters. Immutable once read
// and held through a shared handle (EffectProgramRef).
struct EffectProgram {
  std::uint32_t abi = 0;
  SharedText id;
  ResourceLabel label;
  EffectKind kind = EffectKind::Adjustment;
  std::optional<SharedText> constant_color;
  EffectAlpha alpha = EffectAlpha::Preserve;
  EffectSpace space = EffectSpace::Linear;
  EffectResolution resolution = EffectResolution::Native;
  EffectShader wgsl;
  SharedText entry;
  std::optional<float> period;
  SharedArray<EffectPass> passes;
  bool time = false;
  SharedArray<EffectLookup> lookups;
  std::optional<EffectAuxiliary> auxiliary;
  SharedArray<EffectPage> pages;
  SharedArray<EffectParameter> parameters;
  SharedArray<EffectConstraint> constraints;
};

// The object (18 members, unknown ones skipped) or the array of the 18 values; "abi",
// "id", "label", "kind", "wgsl", "entry" and "parameters" are required. Only JSON
// shape and value types are checked.
JsonResult<EffectProgramRef> parse_effect_program(EffectJsonReader& reader);

}  // namespace quib
