/*
 * Reads effect packages and builds catalogues from the built-in resource table. A package is
 * size-checked, parsed, and checked for format and counts, and every shader module list is
 * validated. Building a catalogue loads each distinct module from the table once, within
 * per-module and total byte limits. It then replaces each module list in program code and lookups
 * with the loaded sources and checks the result. A bundled package that fails any step stops the
 * program through invariant_failed.
 */
#include "layer-core/effect_catalogs/effect_catalog.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "layer-core/authored/authored_identity.h"
#include "layer-core/base/invariant.h"
#include "layer-core/effect_catalogs/effect_catalog_check.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/raster/raster_content.h"

namespace quib {
namespace {

constexpr std::size_t kPackageTextLimit = 16 * 1024 * 1024;
constexpr std::uint32_t kPackageFormat = 2;
constexpr std::size_t kFiltersMax = 1024;
constexpr std::size_t kCategoriesMax = 64;
constexpr std::size_t kModulesPerListMax = 64;
constexpr std::size_t kDistinctModulesMax = 256;
constexpr std::size_t kModuleNameMin = 5;
constexpr std::size_t kModuleNameMax = 128;
constexpr std::size_t kModuleBytesMax = 1024 * 1024;
// The total is checked after each module is added, so the module whose bytes push the total past
// 16 MiB fails the build.
constexpr std::uint64_t kModulesTotalMax = 16 * 1024 * 1024;

constexpr std::string_view kModuleNameBytes =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._";
constexpr std::string_view kModuleSuffix = ".wgsl";

// Module names to their resolved sources while one catalogue is built.
using ModuleTable = std::map<std::string_view, ShaderSource, std::less<>>;

// Requires a length of 5 to 128, the .wgsl suffix, no leading dot and only allowed bytes. For
// example "a.wgsl" passes, while ".wgsl" meets the length and suffix rules but fails on its
// leading dot.
bool is_module_file_name(std::string_view name) {
  return name.size() >= kModuleNameMin && name.size() <= kModuleNameMax &&
         name.ends_with(kModuleSuffix) && !name.starts_with('.') &&
         name.find_first_not_of(kModuleNameBytes) == std::string_view::npos;
}

// Appends the names of a module list not collected yet; inline and linked code names none.
Status collect_module_names(const EffectShader& shader, std::vector<SharedText>& names) {
  const auto* modules = std::get_if<ShaderModules>(&shader);
  if (!modules) return {};
  // An empty list, or one with more than 64 names, is refused.
  if (modules->names.empty() || modules->names.size() > kModulesPerListMax)
    return fail("Invalid shader module list");
  for (const SharedText& name : modules->names.items()) {
    if (!is_module_file_name(name.view()))
      return fail("Invalid shader module filename: " + std::string(name.view()));
    // This linear check removes repeated names and keeps them in first-seen order.
    if (std::ranges::find(names, name) == names.end()) names.push_back(name);
  }
  return {};
}

Result<ModuleTable> resolve_modules(ResourceTable table, const std::vector<SharedText>& names) {
  ModuleTable modules;
  std::uint64_t total = 0;
  // Each distinct name is fetched once, and the total size adds up across all modules of this
  // catalogue.
  for (const SharedText& name : names) {
    SharedBytes bytes = TRY(find_builtin_resource(table, name.view()));
    total += bytes->size();
    if (bytes->size() > kModuleBytesMax || total > kModulesTotalMax)
      return fail("Shader modules exceed package limits");
    // Each loaded module gets a fresh identity from new_random_identity, and every program that
    // names the module shares this one source.
    modules.emplace(name.view(), byte_content_with_identity(new_random_identity(), std::move(bytes)));
  }
  return modules;
}

EffectShader linked_shader(const EffectShader& shader, const ModuleTable& modules) {
  const auto* list = std::get_if<ShaderModules>(&shader);
  if (!list) return shader;
  std::vector<ShaderSource> sources;
  sources.reserve(list->names.size());
  // The lookup result is dereferenced without a check, so every listed name must already be
  // resolved; linked_catalog ensures this by collecting names from the same package.
  for (const SharedText& name : list->names.items()) sources.push_back(modules.find(name.view())->second);
  return LinkedShader{SharedArray(std::move(sources))};
}

// The program with the module lists of its code and its lookups replaced by their sources.
EffectProgramRef linked_program(const EffectProgram& program, const ModuleTable& modules) {
  // Only the copy's code and lookups are replaced; the package's own program is left unchanged.
  auto linked = std::make_shared<EffectProgram>(program);
  linked->wgsl = linked_shader(program.wgsl, modules);
  if (!program.lookups.empty()) {
    std::vector<EffectLookup> lookups(program.lookups.begin(), program.lookups.end());
    for (EffectLookup& lookup : lookups) lookup.wgsl = linked_shader(lookup.wgsl, modules);
    linked->lookups = SharedArray(std::move(lookups));
  }
  return linked;
}

// The package is read where the program holds it: a copy would only be dropped again, after
// its fresh pages had cost their first touch.
Result<EffectPackage> read_resource_package(ResourceTable table, std::string_view name) {
  // Parses directly from the span into the table's contents.
  return read_effect_package(TRY(builtin_resource_contents(table, name)));
}

Result<EffectCatalog> linked_catalog(ResourceTable table, EffectPackage package) {
  // The distinct name list drives a single load per module.
  std::vector<SharedText> names = TRY(collect_shader_module_names(package));
  ModuleTable modules = TRY(resolve_modules(table, names));
  for (EffectDefinition& definition : package.filters)
    definition.program = linked_program(*definition.program, modules);
  EffectCatalog catalog{std::move(package.categories), std::move(package.filters)};
  // The whole catalogue is checked after linking, so the checks see resolved sources.
  TRY(check_effect_catalog(catalog));
  return catalog;
}

}  // namespace

Result<EffectPackage> read_effect_package(std::span<const std::uint8_t> text) {
  // Text larger than 16 MiB is refused before parsing.
  if (text.size() > kPackageTextLimit) return fail("Filter manifest is too large");
  Result<EffectPackage> package = parse_effect_package(text);
  if (!package) return fail("Invalid filter manifest: " + package.error());
  // Only format 2 is accepted, with at most 1024 filters and 64 categories.
  if (package->format != kPackageFormat || package->filters.size() > kFiltersMax ||
      package->categories.size() > kCategoriesMax)
    return fail("Unsupported or oversized filter package");
  // Validates every module list at read time so a bad name fails here; the collected names are
  // discarded.
  TRY(collect_shader_module_names(*package));
  return package;
}

Result<std::vector<SharedText>> collect_shader_module_names(const EffectPackage& package) {
  std::vector<SharedText> names;
  for (const EffectDefinition& definition : package.filters) {
    TRY(collect_module_names(definition.program->wgsl, names));
    for (const EffectLookup& lookup : definition.program->lookups.items())
      TRY(collect_module_names(lookup.wgsl, names));
  }
  // Fails with more than 256 distinct names, each counted once however many programs list it.
  if (names.size() > kDistinctModulesMax) return fail("Too many shader modules");
  return names;
}

EffectCatalog load_effect_catalog(ResourceTable table, std::string_view package_name) {
  Result<EffectPackage> package = read_resource_package(table, package_name);
  // A bundled package that fails to read or link is an invariant failure, not an error return.
  if (!package) invariant_failed(package.error());
  Result<EffectCatalog> catalog = linked_catalog(table, std::move(*package));
  if (!catalog) invariant_failed("valid bundled effect resources: " + catalog.error());
  return std::move(*catalog);
}

// Searches linearly by program id; the first match wins when ids repeat, and nullptr means no
// match.
const EffectDefinition* find_catalog_entry(const EffectCatalog& catalog, std::string_view id) {
  auto found = std::ranges::find_if(catalog.definitions, [id](const EffectDefinition& definition) {
    return definition.program->id.view() == id;
  });
  return found == catalog.definitions.end() ? nullptr : &*found;
}

}  // namespace quib
