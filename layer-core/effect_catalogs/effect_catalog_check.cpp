/*
 * Applies the catalogue rules and stops at the first failure. Categories are checked before any
 * definition, because each definition must name one of them. Every id is compared only with the
 * ids before it, so the later copy of a repeated id is the one reported. Local rules fail with one
 * fixed message per kind of item, while failures from program validation or value application are
 * passed on unchanged.
 */
#include "layer-core/effect_catalogs/effect_catalog_check.h"

#include <algorithm>
#include <span>

#include "layer-core/effect_model/effect_instance.h"
#include "layer-core/effect_model/program_validation.h"
#include "layer-core/effect_parts/resource_label.h"

namespace quib {
namespace {

// Counted in bytes. Every allowed byte is ASCII, so the byte count equals the character count.
constexpr std::size_t kIdentifierMax = 128;
// Given as the limit to check_resource_label for every category, definition and preset label.
constexpr std::size_t kCatalogLiteralLabelMax = 160;
constexpr std::string_view kIdentifierBytes =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._:";

// The message names only the kind of item, not which rule failed or which item failed, so a
// malformed id and a duplicate read alike.
constexpr char kInvalidCategory[] = "Invalid or duplicate filter category";
constexpr char kInvalidDefinition[] = "Invalid or duplicate filter definition";
constexpr char kInvalidPreset[] = "Invalid or duplicate texture preset";

bool is_catalog_label(const ResourceLabel& label) {
  return check_resource_label(label, kCatalogLiteralLabelMax);
}

// Whether an element before `index` has the same id.
template <typename T, typename Id>
bool repeats_earlier_id(std::span<const T> items, std::size_t index, Id id_of) {
  // Each element is compared with all the ones before it, so n items take about n²/2 comparisons.
  // For ids a, b, a only index 2 fails.
  return std::ranges::any_of(items.first(index),
                             [&](const T& earlier) { return id_of(earlier) == id_of(items[index]); });
}

Status check_categories(std::span<const EffectCategory> categories) {
  auto id_of = [](const EffectCategory& category) { return category.id.view(); };
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (!is_catalog_identifier(categories[i].id.view()) || !is_catalog_label(categories[i].label) ||
        repeats_earlier_id(categories, i, id_of))
      return fail(kInvalidCategory);
  }
  return {};
}

bool names_category(const EffectCatalog& catalog, const EffectDefinition& definition) {
  return std::ranges::any_of(catalog.categories, [&](const EffectCategory& category) {
    return category.id == definition.category;
  });
}

// Any preset at all is refused for a program whose kind is not Texture, so other definitions must
// have an empty preset list.
Status check_presets(const EffectDefinition& definition) {
  std::span<const TexturePreset> presets = definition.presets;
  auto id_of = [](const TexturePreset& preset) { return preset.id.view(); };
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (definition.program->kind != EffectKind::Texture || !is_catalog_identifier(presets[i].id.view()) ||
        !is_catalog_label(presets[i].label) || repeats_earlier_id(presets, i, id_of))
      return fail(kInvalidPreset);
    // The preset's values must apply to the definition's program. The produced effect is discarded
    // and only a failure counts.
    TRY(effect_with_values(definition.program, presets[i].values));
  }
  return {};
}

Status check_definition(const EffectCatalog& catalog, std::size_t index) {
  std::span<const EffectDefinition> definitions = catalog.definitions;
  const EffectDefinition& definition = definitions[index];
  const EffectProgram& program = *definition.program;
  // Duplicates are judged by the program's id, since a definition has no id of its own.
  auto id_of = [](const EffectDefinition& item) { return item.program->id.view(); };
  if (!is_catalog_identifier(program.id.view()) || !is_catalog_label(program.label) ||
      !is_catalog_identifier(definition.icon.view()) || !names_category(catalog, definition) ||
      repeats_earlier_id(definitions, index, id_of))
    return fail(kInvalidDefinition);
  // The program is validated at its own default values, so those defaults must pass its checks.
  TRY(validate_effect_program(program, default_effect_values(program.parameters.items())));
  // A definition without a preview is applied with an empty map, so its program is also tried with
  // no values given.
  static const EffectValueMap kNoPreview;
  TRY(effect_with_values(definition.program, definition.preview ? *definition.preview : kNoPreview));
  return check_presets(definition);
}

}  // namespace

// find_first_not_of gives npos both when every byte is allowed and for empty text, so the empty
// case has to be refused separately.
bool is_catalog_identifier(std::string_view text) {
  return !text.empty() && text.size() <= kIdentifierMax &&
         text.find_first_not_of(kIdentifierBytes) == std::string_view::npos;
}

Status check_effect_catalog(const EffectCatalog& catalog) {
  TRY(check_categories(catalog.categories));
  // check_definition gets the whole catalogue, not only the definition, because it needs the
  // categories and the earlier definitions.
  for (std::size_t i = 0; i < catalog.definitions.size(); ++i) TRY(check_definition(catalog, i));
  return {};
}

}  // namespace quib
