/*
 * Reads and writes an EffectPage: read_record matches "id" and "label" against kPageShape, both
 * required, and serialization writes the same two keys, passing the label to the resource label
 * serializer.
 */
#include "layer-core/effect_parts/effect_page.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 2> kPageFields = {"id", "label"};
constexpr StructShape kPageShape{"struct EffectPage", kPageFields, 0b11};

constexpr std::array<MemberReader<EffectPage>, 2> kPageReaders = {
    read_member<&EffectPage::id, read_json_text>,
    read_member<&EffectPage::label, parse_resource_label>};

}  // namespace

JsonResult<EffectPage> read_effect_page(EffectJsonReader& reader) {
  return read_record(reader, kPageShape, kPageReaders);
}

void serialize_effect_page(JsonSink& sink, const EffectPage& page) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("id"), page.id.view());
  serialize_resource_label(object.key("label"), page.label);
}

}  // namespace quib
