/*
 * Reads and writes an EffectConstraint as JSON. Reading goes through read_tagged_value with the
 * "kind" tag shape, which hands the remaining fields to read_ordered_numbers; that reads lower,
 * upper and gap as one record. Writing emits the same four keys, with the tag first.
 */
#include "layer-core/effect_parts/effect_constraint.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 1> kConstraintKinds = {"ordered_numbers"};
constexpr TaggedShape kConstraintShape{"internally tagged enum EffectConstraint", "kind",
                                       kConstraintKinds};

// The mask 0b111 sets one bit for each of the three fields, so none of them may be left out.
constexpr std::array<std::string_view, 3> kOrderedFields = {"lower", "upper", "gap"};
constexpr StructShape kOrderedShape{"struct variant EffectConstraint::OrderedNumbers",
                                    kOrderedFields, 0b111};

constexpr std::array<MemberReader<EffectConstraint>, 3> kOrderedReaders = {
    read_member<&EffectConstraint::lower, read_json_text>,
    read_member<&EffectConstraint::upper, read_json_text>,
    read_member<&EffectConstraint::gap, read_json_f32>};

// The variant index is ignored because kConstraintKinds has a single entry, so any accepted tag is
// "ordered_numbers".
JsonResult<EffectConstraint> read_ordered_numbers(VariantFields& fields, std::size_t) {
  return read_variant_record(fields, kOrderedShape, kOrderedReaders);
}

}  // namespace

JsonResult<EffectConstraint> read_effect_constraint(EffectJsonReader& reader) {
  return read_tagged_value(reader, kConstraintShape, read_ordered_numbers);
}

void serialize_effect_constraint(JsonSink& sink, const EffectConstraint& constraint) {
  JsonObjectWriter object(sink);
  // Index 0 is the only kind name, the same text the reader accepts as the tag.
  write_json_text(object.key("kind"), kConstraintKinds[0]);
  write_json_text(object.key("lower"), constraint.lower.view());
  write_json_text(object.key("upper"), constraint.upper.view());
  write_json_number(object.key("gap"), constraint.gap);
}

}  // namespace quib
