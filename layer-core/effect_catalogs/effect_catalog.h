#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"
#include "layer-core/effect_catalogs/builtin_resources.h"
#include "layer-core/effect_catalogs/effect_package.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

// One loaded effect package: its categories and definitions in package order, every
// shader of every program and lookup holding its text (no module names left).
struct EffectCatalog {
  std::vector<EffectCategory> categories;
  std::vector<EffectDefinition> definitions;
};

// Parses a package text and checks its size, format, counts and shader module names.
Result<EffectPackage> read_effect_package(std::span<const std::uint8_t> text);

// The distinct shader module names of a package's programs and lookups, in the order of
// their first appearance, each name and each list checked.
Result<std::vector<SharedText>> collect_shader_module_names(const EffectPackage& package);

// Builds the catalogue of the package with this file name from a resource table: reads the
// package, gives each distinct module one content under a new random identity shared by
// every program and lookup that names it, and checks the result. The table is part of the
// program, so any failure stops the process.
EffectCatalog load_effect_catalog(ResourceTable table, std::string_view package_name);

// The first definition whose program has exactly this id; null when there is none.
const EffectDefinition* find_catalog_entry(const EffectCatalog& catalog, std::string_view id);

}  // namespace quib
