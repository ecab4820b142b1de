#include "layer-core/effect_parts/effect_option.h"

#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::array<std::string_view, 2> kLabeledFields = {"value", "label"};
constexpr StructShape kLabeledShape{"struct variant EffectOption::Labeled", kLabeledFields, 0b11,
                                    UnknownFields::Refuse, false};

constexpr std::array<MemberReader<LabeledOption>, 2> kLabeledReaders = {
    read_member<&LabeledOption::value, read_json_text>,
    read_member<&LabeledOption::label, parse_resource_label>};

}  // namespace

const SharedText& option_value(const EffectOption& option) {
  if (const auto* labeled = std::get_if<LabeledOption>(&option)) return labeled->value;
  return std::get<SharedText>(option);
}

JsonResult<EffectOption> read_effect_option(EffectJsonReader& reader) {
  // A string is always a plain option and a labelled object read directly is a labelled
  // option, so the value is buffered only when it is neither.
  JsonToken token = JSON_TRY(reader.peek());
  if (token == JsonToken::String)
    return JsonResult<EffectOption>(std::in_place, std::in_place_type<SharedText>,
                                    JSON_TRY(reader.read_text()));
  LabeledOption direct;
  if (token == JsonToken::Object && reader.try_read([&]() -> JsonResult<void> {
        direct = JSON_TRY(read_record(reader, kLabeledShape, kLabeledReaders));
        return {};
      }))
    return EffectOption(std::move(direct));
  JsonSpan value = JSON_TRY(reader.skip_value());
  EffectJsonReader content = reader.buffered(value);
  // Any failure of the Labeled variant means the value is none of the two.
  if (JSON_TRY(content.peek()) == JsonToken::Object) {
    JsonResult<LabeledOption> labeled = read_record(content, kLabeledShape, kLabeledReaders);
    if (labeled) return EffectOption(std::move(*labeled));
  }
  return std::unexpected(
      reader.error("data did not match any variant of untagged enum EffectOption"));
}

void serialize_effect_option(JsonSink& sink, const EffectOption& option) {
  if (const auto* plain = std::get_if<SharedText>(&option)) {
    write_json_text(sink, plain->view());
    return;
  }
  const LabeledOption& labeled = std::get<LabeledOption>(option);
  JsonObjectWriter object(sink);
  write_json_text(object.key("value"), labeled.value.view());
  serialize_resource_label(object.key("label"), labeled.label);
}

}  // namespace quib
