#include "layer-core/effect_catalogs/builtin_catalogs.h"

#include <algorithm>
#include <array>

#include "layer-core/effect_json/permanent_arena.h"
#include "layer-core/effect_model/catalog_slot.h"
#include "layer-core/effect_model/effect_equality.h"
#include "layer-core/effect_model/texture_catalog.h"

namespace quib {
namespace {

// Built-ins without passes whose output still depends on where a pixel lies.
constexpr std::array<std::string_view, 6> kPositionalBuiltins = {
    "paper", "vignette", "film_grain", "crosshatch", "iridescence", "gradient_fill"};

CatalogSlot<EffectCatalog> filter_slot("the built-in filter catalogue");
CatalogSlot<EffectCatalog> texture_slot("the built-in texture catalogue");

// The arrays and texts of both catalogues, packed in one arena. Its builds never overlap:
// the texture catalogue is built before the filter catalogue opens the arena, and a thread
// that finds either being built waits until it is.
constinit PermanentArena catalogue_arena;

EffectCatalog load_permanent_package(std::string_view package_name) {
  PermanentArenaScope scope(catalogue_arena);
  return load_builtin_package(package_name);
}

class BuiltinTextures final : public TextureCatalog {
 public:
  const EffectProgramRef* find_program(std::string_view id) const override {
    const EffectDefinition* definition = find_catalog_entry(builtin_texture_catalog(), id);
    return definition ? &definition->program : nullptr;
  }
};

const TextureCatalog& builtin_textures() {
  static const BuiltinTextures textures;
  builtin_texture_catalog();
  return textures;
}

[[maybe_unused]] const bool builtin_textures_installed = (install_builtin_texture_catalog(), true);

}  // namespace

const EffectCatalog& builtin_filter_catalog() {
  return filter_slot.get([] {
    builtin_texture_catalog();
    return load_permanent_package("manifest.json");
  });
}

const EffectCatalog& builtin_texture_catalog() {
  return texture_slot.get([] { return load_permanent_package("textures.json"); });
}

EffectCatalog load_builtin_package(std::string_view package_name) {
  return load_effect_catalog(builtin_resource_table(), package_name);
}

void install_builtin_texture_catalog() { install_texture_catalog(builtin_textures); }

bool effect_needs_spatial_reference(const EffectProgram& program) {
  const EffectDefinition* builtin = find_catalog_entry(builtin_filter_catalog(), program.id.view());
  if (!builtin) return true;
  if (builtin->program.get() != &program && !effect_program_eq(*builtin->program, program)) return true;
  if (!program.passes.empty()) return true;
  return std::ranges::find(kPositionalBuiltins, program.id.view()) != kPositionalBuiltins.end();
}

}  // namespace quib
