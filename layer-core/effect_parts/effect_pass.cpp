/*
 * Reads and writes image passes and their sampling footprints as JSON. A pass is a plain record
 * whose "sampling" member is an internally tagged value: read_tagged_value matches the "kind" tag
 * against kSamplingNames and passes the tag's index to read_sampling_fields, which reads that
 * variant's own fields. Serialization writes the tag from the variant's index, so kSamplingNames
 * must list the kinds in the same order as the alternatives of EffectSampling. The sum kind nests
 * a list of key-and-scale terms read by read_term.
 */
#include "layer-core/effect_parts/effect_pass.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

// Position n names alternative n of EffectSampling, on both the read path and the write path.
constexpr std::array<std::string_view, 4> kSamplingNames = {"neighborhood", "parameter", "sum",
                                                            "document"};
constexpr TaggedShape kSamplingShape{"internally tagged enum EffectSampling", "kind",
                                     kSamplingNames};
constexpr std::array<std::string_view, 1> kNeighborhoodFields = {"radius"};
constexpr StructShape kNeighborhoodShape{"struct variant EffectSampling::Neighborhood",
                                         kNeighborhoodFields, 0b1};
constexpr std::array<std::string_view, 3> kParameterSamplingFields = {"key", "scale", "padding"};
constexpr StructShape kParameterSamplingShape{"struct variant EffectSampling::Parameter",
                                      kParameterSamplingFields, 0b111};
constexpr std::array<std::string_view, 2> kSumFields = {"parameters", "padding"};
constexpr StructShape kSumShape{"struct variant EffectSampling::Sum", kSumFields, 0b11};
constexpr std::array<std::string_view, 2> kTermFields = {"key", "scale"};
constexpr StructShape kTermShape{"struct EffectSamplingParameter", kTermFields, 0b11};
constexpr std::array<std::string_view, 2> kPassFields = {"entry", "sampling"};
constexpr StructShape kPassShape{"struct EffectPass", kPassFields, 0b11};

// Terms are read with their own shape, so each element of "parameters" needs both "key" and
// "scale".
constexpr std::array<MemberReader<EffectSamplingParameter>, 2> kTermReaders = {
    read_member<&EffectSamplingParameter::key, read_json_text>,
    read_member<&EffectSamplingParameter::scale, read_json_f32>};

JsonResult<EffectSamplingParameter> read_term(EffectJsonReader& reader) {
  return read_record(reader, kTermShape, kTermReaders);
}

constexpr std::array<MemberReader<NeighborhoodSampling>, 1> kNeighborhoodReaders = {
    read_member<&NeighborhoodSampling::radius, read_json_u32>};
constexpr std::array<MemberReader<ParameterSampling>, 3> kParameterSamplingReaders = {
    read_member<&ParameterSampling::key, read_json_text>,
    read_member<&ParameterSampling::scale, read_json_f32>,
    read_member<&ParameterSampling::padding, read_json_u32>};
constexpr std::array<MemberReader<SumSampling>, 2> kSumReaders = {
    read_member<&SumSampling::parameters, read_shared_list_of<read_term>>,
    read_member<&SumSampling::padding, read_json_u32>};
// read_effect_sampling is declared in the header, so it can be named here before its definition
// below.
constexpr std::array<MemberReader<EffectPass>, 2> kPassReaders = {
    read_member<&EffectPass::entry, read_json_text>,
    read_member<&EffectPass::sampling, read_effect_sampling>};

// The variant index is the tag's position in kSamplingNames. For {"kind": "sum", "parameters": [],
// "padding": 2} it is 2, which gives a SumSampling with no terms and padding 2.
JsonResult<EffectSampling> read_sampling_fields(VariantFields& fields, std::size_t variant) {
  switch (variant) {
    case 0:
      return read_variant_record(fields, kNeighborhoodShape, kNeighborhoodReaders);
    case 1:
      return read_variant_record(fields, kParameterSamplingShape, kParameterSamplingReaders);
    case 2:
      return read_variant_record(fields, kSumShape, kSumReaders);
    // Only index 3, "document", reaches this case. That kind carries no fields, so the rest must
    // read as a unit before the empty DocumentSampling is returned.
    default:
      JSON_TRY(fields.read_unit());
      return DocumentSampling{};
  }
}

}  // namespace

JsonResult<EffectSampling> read_effect_sampling(EffectJsonReader& reader) {
  return read_tagged_value(reader, kSamplingShape, read_sampling_fields);
}

JsonResult<EffectPass> read_effect_pass(EffectJsonReader& reader) {
  return read_record(reader, kPassShape, kPassReaders);
}

void serialize_effect_sampling_parameter(JsonSink& sink, const EffectSamplingParameter& term) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("key"), term.key.view());
  write_json_number(object.key("scale"), term.scale);
}

void serialize_effect_sampling(JsonSink& sink, const EffectSampling& sampling) {
  JsonObjectWriter object(sink);
  // index() picks the name, so a SumSampling writes "sum". A DocumentSampling matches no branch
  // below and writes only this key.
  write_json_text(object.key("kind"), kSamplingNames[sampling.index()]);
  if (const auto* neighborhood = std::get_if<NeighborhoodSampling>(&sampling)) {
    write_json_number(object.key("radius"), neighborhood->radius);
  } else if (const auto* parameter = std::get_if<ParameterSampling>(&sampling)) {
    write_json_text(object.key("key"), parameter->key.view());
    write_json_number(object.key("scale"), parameter->scale);
    write_json_number(object.key("padding"), parameter->padding);
  } else if (const auto* sum = std::get_if<SumSampling>(&sampling)) {
    write_json_list(object.key("parameters"), sum->parameters,
                    serialize_effect_sampling_parameter);
    write_json_number(object.key("padding"), sum->padding);
  }
}

void serialize_effect_pass(JsonSink& sink, const EffectPass& pass) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("entry"), pass.entry.view());
  serialize_effect_sampling(object.key("sampling"), pass.sampling);
}

}  // namespace quib
