/*
 * Describes the JSON shape of a package and its nested records, and reads them with the generic
 * record reader. Each record has a StructShape (a name, its field names, a mask written with one
 * binary digit per field, and refusal of unknown fields) and a table of member readers listing the
 * same members in the same order. Lists of records go through read_list_of with the three public
 * readers below. Only shape and value types are checked here, so ids, counts and references are
 * left to the catalogue check.
 */
#include "layer-core/effect_catalogs/effect_package.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 3> kPackageFields = {"format", "categories", "filters"};
// The field names are in the same order as kPackageReaders, and the mask has three digits for
// three fields.
constexpr StructShape kPackageShape{"struct EffectPackage", kPackageFields, 0b111,
                                    UnknownFields::Refuse};
constexpr std::array<std::string_view, 2> kCategoryFields = {"id", "label"};
constexpr StructShape kCategoryShape{"struct EffectCategory", kCategoryFields, 0b11,
                                     UnknownFields::Refuse};
constexpr std::array<std::string_view, 5> kDefinitionFields = {"program", "category", "icon",
                                                               "preview", "presets"};
// Five fields and five digits. Only the three low digits are set, while preview and presets, the
// optional parts of a definition, are the last two fields.
constexpr StructShape kDefinitionShape{"struct EffectDefinition", kDefinitionFields, 0b00111,
                                       UnknownFields::Refuse};
constexpr std::array<std::string_view, 3> kPresetFields = {"id", "label", "values"};
constexpr StructShape kPresetShape{"struct TexturePreset", kPresetFields, 0b011,
                                   UnknownFields::Refuse};

// Each table follows its shape's field order: id before label, and for presets also before values.
constexpr std::array<MemberReader<EffectCategory>, 2> kCategoryReaders = {
    read_member<&EffectCategory::id, read_json_text>,
    read_member<&EffectCategory::label, parse_resource_label>};
constexpr std::array<MemberReader<TexturePreset>, 3> kPresetReaders = {
    read_member<&TexturePreset::id, read_json_text>,
    read_member<&TexturePreset::label, parse_resource_label>,
    read_member<&TexturePreset::values, read_effect_value_map>};
constexpr std::array<MemberReader<EffectDefinition>, 5> kDefinitionReaders = {
    read_member<&EffectDefinition::program, parse_effect_program>,
    read_member<&EffectDefinition::category, read_json_text>,
    read_member<&EffectDefinition::icon, read_json_text>,
    read_member<&EffectDefinition::preview, read_effect_value_map>,
    read_member<&EffectDefinition::presets, read_list_of<read_texture_preset>>};
constexpr std::array<MemberReader<EffectPackage>, 3> kPackageReaders = {
    read_member<&EffectPackage::format, read_json_u32>,
    read_member<&EffectPackage::categories, read_list_of<read_effect_category>>,
    read_member<&EffectPackage::filters, read_list_of<read_effect_definition>>};

// The top-level record, reached only through parse_effect_package.
JsonResult<EffectPackage> read_package(EffectJsonReader& reader) {
  return read_record(reader, kPackageShape, kPackageReaders);
}

}  // namespace

JsonResult<EffectCategory> read_effect_category(EffectJsonReader& reader) {
  return read_record(reader, kCategoryShape, kCategoryReaders);
}

JsonResult<EffectDefinition> read_effect_definition(EffectJsonReader& reader) {
  return read_record(reader, kDefinitionShape, kDefinitionReaders);
}

JsonResult<TexturePreset> read_texture_preset(EffectJsonReader& reader) {
  return read_record(reader, kPresetShape, kPresetReaders);
}

// read_effect_json also requires that only whitespace follows the package, and it turns any error
// into a message with line and column.
Result<EffectPackage> parse_effect_package(std::span<const std::uint8_t> text) {
  return read_effect_json<EffectPackage>(text, read_package);
}

}  // namespace quib
