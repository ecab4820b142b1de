/*
 * Reads an EffectLookup with six members from JSON by pairing the field names of kLookupShape with
 * the readers of kLookupReaders in the same order; nothing here writes it back.
 */
#include "layer-core/effect_parts/effect_lookup.h"

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 6> kLookupFields = {
    "wgsl", "entry", "dependencies", "values", "workgroup_size", "workgroups"};
constexpr StructShape kLookupShape{"struct EffectLookup", kLookupFields, 0b111111};

// Entry n fills field n of kLookupFields, so the two arrays must keep one order; each size triple
// takes exactly three unsigned numbers.
constexpr std::array<MemberReader<EffectLookup>, 6> kLookupReaders = {
    read_member<&EffectLookup::wgsl, parse_effect_shader>,
    read_member<&EffectLookup::entry, read_json_text>,
    read_member<&EffectLookup::dependencies, read_shared_list_of<read_json_text>>,
    read_member<&EffectLookup::values, read_json_u32>,
    read_member<&EffectLookup::workgroup_size, read_tuple_of<3, read_json_u32>>,
    read_member<&EffectLookup::workgroups, read_tuple_of<3, read_json_u32>>};

}  // namespace

JsonResult<EffectLookup> read_effect_lookup(EffectJsonReader& reader) {
  return read_record(reader, kLookupShape, kLookupReaders);
}

}  // namespace quib
