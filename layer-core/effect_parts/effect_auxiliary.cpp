/*
 * Reads and writes a program's auxiliary input as a JSON object tagged by "kind". Parsing passes
 * the tag shape to read_tagged_value, which picks a variant index and hands it to
 * read_variant_fields. That function reads the matching record's fields with its member readers.
 * Serializing writes the kind name at the variant's index and then that variant's fields. The
 * order of the name arrays must therefore match the order of the variant's alternatives and of
 * AnalysisKind's enumerators.
 */
#include "layer-core/effect_parts/effect_auxiliary.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 2> kAuxiliaryNames = {"lut3d", "analysis"};
constexpr TaggedShape kAuxiliaryShape{"internally tagged enum EffectAuxiliary", "kind",
                                      kAuxiliaryNames};
constexpr std::array<std::string_view, 2> kLut3dAuxiliaryFields = {"resource", "color_space"};
constexpr StructShape kLut3dAuxiliaryShape{"struct variant EffectAuxiliary::Lut3d", kLut3dAuxiliaryFields, 0b11,
                                  UnknownFields::Refuse};
constexpr std::array<std::string_view, 1> kAnalysisFields = {"analysis"};
constexpr StructShape kAnalysisShape{"struct variant EffectAuxiliary::Analysis", kAnalysisFields,
                                     0b1, UnknownFields::Refuse};
// Serializing indexes this array by the AnalysisKind value, so its order must follow the
// enumerators.
constexpr std::array<std::string_view, 2> kAnalysisNames = {"local_illumination", "dehaze"};

constexpr EnumShape kAnalysisKindShape{"enum AnalysisKind", kAnalysisNames};

constexpr std::array<MemberReader<Lut3dAuxiliary>, 2> kLut3dReaders = {
    read_member<&Lut3dAuxiliary::resource, read_json_text>,
    read_member<&Lut3dAuxiliary::color_space, read_json_text>};
constexpr std::array<MemberReader<AnalysisAuxiliary>, 1> kAnalysisReaders = {
    read_member<&AnalysisAuxiliary::analysis, read_enum<AnalysisKind, kAnalysisKindShape>>};

JsonResult<EffectAuxiliary> read_variant_fields(VariantFields& fields, std::size_t variant) {
  // Index 0 reads the lut3d record; every other index reads the analysis record.
  if (variant == 0) return read_variant_record(fields, kLut3dAuxiliaryShape, kLut3dReaders);
  return read_variant_record(fields, kAnalysisShape, kAnalysisReaders);
}

}  // namespace

JsonResult<EffectAuxiliary> parse_effect_auxiliary(EffectJsonReader& reader) {
  return read_tagged_value(reader, kAuxiliaryShape, read_variant_fields);
}

void serialize_effect_auxiliary(JsonSink& sink, const EffectAuxiliary& auxiliary) {
  JsonObjectWriter object(sink);
  // The variant index selects the name, so "lut3d" and "analysis" must stay in the variant's
  // alternative order.
  write_json_text(object.key("kind"), kAuxiliaryNames[auxiliary.index()]);
  if (const auto* lookup = std::get_if<Lut3dAuxiliary>(&auxiliary)) {
    write_json_text(object.key("resource"), lookup->resource.view());
    write_json_text(object.key("color_space"), lookup->color_space.view());
  } else {
    const auto& analysis = std::get<AnalysisAuxiliary>(auxiliary);
    write_json_text(object.key("analysis"),
                    kAnalysisNames[static_cast<std::size_t>(analysis.analysis)]);
  }
}

}  // namespace quib
