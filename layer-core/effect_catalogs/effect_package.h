#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value_map.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {

struct EffectCategory {
  SharedText id;
  ResourceLabel label;
};

// Named values of a paper texture's parameters.
struct TexturePreset {
  SharedText id;
  ResourceLabel label;
  EffectValueMap values;
};

// One effect of a package: its program with the category it is listed under, its icon,
// optional preview values and presets.
struct EffectDefinition {
  EffectProgramRef program;
  SharedText category;
  SharedText icon;
  std::optional<EffectValueMap> preview;
  std::vector<TexturePreset> presets;
};

// The JSON document in which effects are delivered.
struct EffectPackage {
  std::uint32_t format = 0;
  std::vector<EffectCategory> categories;
  std::vector<EffectDefinition> filters;
};

// Reads a whole package text; only shape and value types are checked. An error carries
// its position (" at line L column C").
Result<EffectPackage> parse_effect_package(std::span<const std::uint8_t> text);

JsonResult<EffectCategory> read_effect_category(EffectJsonReader& reader);
JsonResult<EffectDefinition> read_effect_definition(EffectJsonReader& reader);
JsonResult<TexturePreset> read_texture_preset(EffectJsonReader& reader);

}  // namespace quib
