#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "layer-core/base/result.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_model/effect_parameter.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"
#include "layer-core/json/package_json.h"
#include "layer-core/package_resources/package_inventory.h"

namespace quib {

inline constexpr char kReservedBuiltinFilterId[] = "Reserved built-in filter ID";
inline constexpr char kCustomFiltersNeedLiteralLabels[] = "Custom filters require literal labels";
inline constexpr char kPaperTexturesAreBuiltIn[] = "Paper textures are built in";
inline constexpr char kTextureProgramsAreBuiltIn[] = "Texture programs are built in";
inline constexpr char kUnresolvedEffectShaderModules[] = "Unresolved effect shader modules";
inline constexpr char kInvalidEffectCodeModuleCount[] = "Invalid effect code module count";
inline constexpr char kChoiceRequiresOptions[] = "Choice requires options";
inline constexpr char kInvalidEffectChoice[] = "Invalid effect choice";

// {"builtin": id, "version": n} for a program equal to the built-in filter of its id; the
// whole program as a "quib.filter/1" object for a program whose id no built-in filter has.
Result<PackageJson> encode_filter_record(const std::shared_ptr<const EffectProgram>& program,
                                         PackageInventory& inventory);

// {key: {"kind", "value"}} for each parameter, after the values are validated against the
// program.
Result<PackageJson> encode_effect_values(const std::shared_ptr<const EffectProgram>& program,
                                         std::span<const EffectValue> values, PackageInventory& inventory);

// {"kind": the parameter kind's name, "value": the value's form}.
Result<PackageJson> encode_effect_value(const EffectValue& value, const EffectParameterKind& kind,
                                        PackageInventory& inventory);

// One reference per shader module, each registered as a "quib.wgsl/1" resource.
Result<PackageJson> encode_shader_modules(const EffectShader& shader, PackageInventory& inventory);

// 2 for the built-in filters whose stored form changed once, 1 for every other id.
std::uint64_t builtin_filter_version(std::string_view id);

// A string of 1 to 256 bytes.
Result<SharedText> effect_string_from_json(const PackageJson& value);

}  // namespace quib
