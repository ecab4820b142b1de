/*
 * Reads and writes EffectParameter and its parts as JSON. Constant shapes name each struct's
 * fields and each tagged enum's tags, and the reader arrays pair every field with its parse
 * function in the same order, so a field's position links its name, its reader and its bit in the
 * required mask. Tagged values go through read_tagged_value, which hands the tag's position to
 * read_kind_fields or read_mapping_fields for the remaining fields. The serializers write the same
 * names from the same arrays, with null for absent optional fields.
 */
#include "layer-core/effect_model/effect_parameter.h"

#include <string_view>
#include <utility>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 7> kDimensionNames = {
    "scalar", "count", "angle", "time", "source_pixels", "composition_pixels", "normalized"};

// A tag's position here serves as the EffectParameterKind alternative index both when reading and
// when writing, and read_kind_fields also casts it to EffectValueKind, so this order must follow
// both.
constexpr std::array<std::string_view, 8> kKindNames = {
    "number", "toggle", "choice", "color", "curve", "gradient", "lut3d", "texture"};
constexpr TaggedShape kKindShape{"internally tagged enum EffectParameterKind", "kind", kKindNames};
constexpr std::array<std::string_view, 5> kNumberFields = {"min", "max", "step", "decimals",
                                                           "unit"};
// The mask 0b11111 marks all five number fields as required; the choice and power shapes mark
// their single field.
constexpr StructShape kNumberShape{"struct variant EffectParameterKind::Number", kNumberFields,
                                   0b11111};
constexpr std::array<std::string_view, 1> kChoiceFields = {"options"};
constexpr StructShape kChoiceShape{"struct variant EffectParameterKind::Choice", kChoiceFields,
                                   0b1};

constexpr std::array<std::string_view, 3> kMappingNames = {"linear", "log", "power"};
constexpr TaggedShape kMappingShape{"internally tagged enum NumericMapping", "type", kMappingNames};
constexpr std::array<std::string_view, 1> kPowerFields = {"exponent"};
constexpr StructShape kPowerShape{"struct variant NumericMapping::Power", kPowerFields, 0b1};

constexpr std::array<std::string_view, 11> kParameterFields = {
    "dimension",    "opaque",      "key",     "label", "section", "page",
    "visible_when", "soft_bounds", "mapping", "kind",  "default"};
// Bits 2, 3, 9 and 10 select key, label, kind and default in kParameterFields; only these four are
// marked required.
constexpr std::uint32_t kRequiredParameterFields = 1u << 2 | 1u << 3 | 1u << 9 | 1u << 10;
constexpr StructShape kParameterShape{"struct EffectParameter", kParameterFields,
                                      kRequiredParameterFields};

constexpr EnumShape kDimensionShape{"enum ParameterDimension", kDimensionNames};

constexpr std::array<MemberReader<NumberParameterKind>, 5> kNumberReaders = {
    read_member<&NumberParameterKind::min, read_json_f32>,
    read_member<&NumberParameterKind::max, read_json_f32>,
    read_member<&NumberParameterKind::step, read_json_f32>,
    read_member<&NumberParameterKind::decimals, read_json_u8>,
    read_member<&NumberParameterKind::unit, read_json_text>};
constexpr std::array<MemberReader<ChoiceParameterKind>, 1> kChoiceReaders = {
    read_member<&ChoiceParameterKind::options, read_shared_list_of<read_effect_option>>};
constexpr std::array<MemberReader<NumericMapping>, 1> kPowerReaders = {
    read_member<&NumericMapping::exponent, read_json_f64>};

// Entry i reads field i of kParameterFields; the optional fields wrap their readers in
// read_nullable, and soft_bounds reads a pair of doubles.
constexpr std::array<MemberReader<EffectParameter>, 11> kParameterReaders = {
    read_member<&EffectParameter::dimension, parse_parameter_dimension>,
    read_member<&EffectParameter::opaque, read_json_bool>,
    read_member<&EffectParameter::key, read_json_text>,
    read_member<&EffectParameter::label, parse_resource_label>,
    read_member<&EffectParameter::section, read_nullable<parse_resource_label>>,
    read_member<&EffectParameter::page, read_nullable<read_json_text>>,
    read_member<&EffectParameter::visible_when, read_nullable<read_effect_visibility>>,
    read_member<&EffectParameter::soft_bounds, read_nullable<read_tuple_of<2, read_json_f64>>>,
    read_member<&EffectParameter::mapping, parse_numeric_mapping>,
    read_member<&EffectParameter::kind, parse_effect_parameter_kind>,
    read_member<&EffectParameter::default_value, read_effect_value>};

// The alternative with the given tag, without fields.
template <std::size_t... Tags>
EffectParameterKind kind_with_tag(std::size_t tag, std::index_sequence<Tags...>) {
  EffectParameterKind kind;
  ((tag == Tags ? void(kind.emplace<Tags>()) : void()), ...);
  return kind;
}

JsonResult<NumericMapping> read_mapping_fields(VariantFields& fields, std::size_t variant) {
  auto type = static_cast<NumericMapping::Type>(variant);
  NumericMapping mapping;
  // Only power carries a field; every other mapping must have no fields beyond its tag, which
  // read_unit enforces.
  if (type == NumericMapping::Type::Power)
    mapping = JSON_TRY(read_variant_record(fields, kPowerShape, kPowerReaders));
  else
    JSON_TRY(fields.read_unit());
  // Set after reading, because the record read for power produces a new NumericMapping that would
  // otherwise keep its default type.
  mapping.type = type;
  return mapping;
}

JsonResult<EffectParameterKind> read_kind_fields(VariantFields& fields, std::size_t variant) {
  switch (static_cast<EffectValueKind>(variant)) {
    case EffectValueKind::Number:
      return read_variant_record(fields, kNumberShape, kNumberReaders);
    case EffectValueKind::Choice:
      return read_variant_record(fields, kChoiceShape, kChoiceReaders);
    // Every kind other than number and choice has no fields, so its alternative is made empty from
    // the tag alone.
    default:
      JSON_TRY(fields.read_unit());
      return kind_with_tag(variant, std::make_index_sequence<std::variant_size_v<EffectParameterKind>>());
  }
}

// Used for the nullable fields: absent ones become JSON null, the form read_nullable accepts when
// reading.
void write_null_or(JsonSink& sink, bool present, FunctionRef<void(JsonSink&)> write) {
  if (present)
    write(sink);
  else
    sink.append("null");
}

}  // namespace

JsonResult<ParameterDimension> parse_parameter_dimension(EffectJsonReader& reader) {
  return read_enum<ParameterDimension, kDimensionShape>(reader);
}

JsonResult<EffectParameterKind> parse_effect_parameter_kind(EffectJsonReader& reader) {
  return read_tagged_value(reader, kKindShape, read_kind_fields);
}

JsonResult<NumericMapping> parse_numeric_mapping(EffectJsonReader& reader) {
  return read_tagged_value(reader, kMappingShape, read_mapping_fields);
}

JsonResult<EffectParameter> parse_effect_parameter(EffectJsonReader& reader) {
  return read_record(reader, kParameterShape, kParameterReaders);
}

JsonResult<std::vector<EffectParameter>> parse_effect_parameter_list(EffectJsonReader& reader) {
  return read_list_of<parse_effect_parameter>(reader);
}

void serialize_numeric_mapping(JsonSink& sink, const NumericMapping& mapping) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("type"), kMappingNames[static_cast<std::size_t>(mapping.type)]);
  // The exponent is written only for power, matching read_mapping_fields, which reads it only
  // then.
  if (mapping.type == NumericMapping::Type::Power)
    write_json_number(object.key("exponent"), mapping.exponent);
}

void serialize_effect_parameter_kind(JsonSink& sink, const EffectParameterKind& kind) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("kind"), kKindNames[kind.index()]);
  if (const auto* number = std::get_if<NumberParameterKind>(&kind)) {
    write_json_number(object.key("min"), number->min);
    write_json_number(object.key("max"), number->max);
    write_json_number(object.key("step"), number->step);
    // decimals is an 8-bit field on reading and is widened before it is written.
    write_json_number(object.key("decimals"), std::uint32_t{number->decimals});
    write_json_text(object.key("unit"), number->unit.view());
  } else if (const auto* choice = std::get_if<ChoiceParameterKind>(&kind)) {
    write_json_list(object.key("options"), choice->options, serialize_effect_option);
  }
}

void serialize_effect_parameter(JsonSink& sink, const EffectParameter& parameter) {
  JsonObjectWriter object(sink);
  // Keys are written in the order of kParameterFields, with the default value under "default".
  write_json_text(object.key("dimension"),
                  kDimensionNames[static_cast<std::size_t>(parameter.dimension)]);
  write_json_bool(object.key("opaque"), parameter.opaque);
  write_json_text(object.key("key"), parameter.key.view());
  serialize_resource_label(object.key("label"), parameter.label);
  write_null_or(object.key("section"), parameter.section.has_value(),
                [&](JsonSink& out) { serialize_resource_label(out, *parameter.section); });
  write_null_or(object.key("page"), parameter.page.has_value(),
                [&](JsonSink& out) { write_json_text(out, parameter.page->view()); });
  write_null_or(object.key("visible_when"), parameter.visible_when.has_value(),
                [&](JsonSink& out) { serialize_effect_visibility(out, *parameter.visible_when); });
  // soft_bounds is written as a two-element list of doubles, the form read_tuple_of<2,
  // read_json_f64> reads back.
  write_null_or(object.key("soft_bounds"), parameter.soft_bounds.has_value(), [&](JsonSink& out) {
    write_json_list(out, *parameter.soft_bounds,
                    [](JsonSink& list, double bound) { write_json_number(list, bound); });
  });
  serialize_numeric_mapping(object.key("mapping"), parameter.mapping);
  serialize_effect_parameter_kind(object.key("kind"), parameter.kind);
  serialize_effect_value(object.key("default"), parameter.default_value);
}

}  // namespace quib
