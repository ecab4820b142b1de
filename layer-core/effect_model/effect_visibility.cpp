/*
 * Reads and writes the condition that shows a parameter, a key paired with an EffectValue. Reading
 * goes through the shared record reader, and writing goes through an object writer.
 */
#include "layer-core/effect_model/effect_visibility.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 2> kVisibilityFields = {"key", "value"};
// The mask 0b11 makes both "key" and "value" required.
constexpr StructShape kVisibilityShape{"struct EffectVisibility", kVisibilityFields, 0b11};

constexpr std::array<MemberReader<EffectVisibility>, 2> kVisibilityReaders = {
    read_member<&EffectVisibility::key, read_json_text>,
    read_member<&EffectVisibility::value, read_effect_value>};

}  // namespace

JsonResult<EffectVisibility> read_effect_visibility(EffectJsonReader& reader) {
  return read_record(reader, kVisibilityShape, kVisibilityReaders);
}

void serialize_effect_visibility(JsonSink& sink, const EffectVisibility& visibility) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("key"), visibility.key.view());
  // The value is written in its own kind-tagged envelope, so reading it back gives the same kind.
  serialize_effect_value(object.key("value"), visibility.value);
}

}  // namespace quib
