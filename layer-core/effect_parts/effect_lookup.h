#pragma once

#include <array>
#include <cstdint>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/shared_array.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_parts/effect_shader.h"

namespace quib {

// A preparation: a small compute program that turns the values of some parameters (its
// dependencies) into `values` prepared four-component values that the passes read.
struct EffectLookup {
  EffectShader wgsl;
  SharedText entry;
  SharedArray<SharedText> dependencies;
  std::uint32_t values = 0;
  std::array<std::uint32_t, 3> workgroup_size{};
  std::array<std::uint32_t, 3> workgroups{};
};

// The object or the array of the six field values, all required.
JsonResult<EffectLookup> read_effect_lookup(EffectJsonReader& reader);

}  // namespace quib
