/*
 * Parses, checks and writes a display label that is either a literal string or a message object.
 * parse_resource_label peeks at the next token: a string becomes a literal, and an object is first
 * tried directly as a record whose only field is "message", with other fields refused. Otherwise
 * the value is skipped, read again through a buffered reader over its span, and any failure there
 * gives the untagged-enum error. check_resource_label applies the key rules to messages and a byte
 * limit to literals, and serialization writes the same two JSON forms back.
 */
#include "layer-core/effect_parts/resource_label.h"

#include <algorithm>
#include <array>

#include "layer-core/effect_json/json_struct_reader.h"

namespace quib {
namespace {

constexpr std::size_t kMessageKeyLimit = 128;

bool is_lowercase_letter(char c) { return c >= 'a' && c <= 'z'; }

// For example "a-1" passes, while "1a" and "Ab" fail on the first character and a 129-byte key
// fails on length before any character is scanned.
bool check_message_key(std::string_view key) {
  if (key.empty() || key.size() > kMessageKeyLimit || !is_lowercase_letter(key.front()))
    return false;
  return std::ranges::all_of(key, [](char c) {
    return is_lowercase_letter(c) || (c >= '0' && c <= '9') || c == '-';
  });
}

constexpr std::array<std::string_view, 1> kMessageFields = {"message"};
// UnknownFields::Refuse makes an object with any key besides "message" fail as a message.
constexpr StructShape kMessageShape{"struct variant ResourceLabel::Message", kMessageFields, 0b1,
                                    UnknownFields::Refuse, false};

constexpr std::array<MemberReader<ResourceLabel>, 1> kMessageReaders = {
    read_member<&ResourceLabel::text, read_json_text>};

}  // namespace

bool check_resource_label(const ResourceLabel& label, std::size_t literal_limit) {
  // Messages ignore `literal_limit`; their length cap is the fixed 128-byte key limit.
  if (label.form == ResourceLabel::Form::Message) return check_message_key(label.text.view());
  return !label.text.empty() && label.text.size() <= literal_limit;
}

JsonResult<ResourceLabel> parse_resource_label(EffectJsonReader& reader) {
  // A string is always a literal and a message object read directly is a message, so the
  // value is buffered only when it is neither.
  JsonToken token = JSON_TRY(reader.peek());
  if (token == JsonToken::String)
    return ResourceLabel{ResourceLabel::Form::Literal, JSON_TRY(reader.read_text())};
  ResourceLabel label{ResourceLabel::Form::Message, {}};
  if (token == JsonToken::Object && reader.try_read([&]() -> JsonResult<void> {
        // `label` already holds Form::Message and is passed as the record's starting value, so
        // only its text is filled from the JSON.
        label = JSON_TRY(read_record(reader, kMessageShape, kMessageReaders, label));
        return {};
      }))
    return label;
  // The buffered reader re-reads this value from its span; only an object there gets a second try
  // as a message.
  JsonSpan value = JSON_TRY(reader.skip_value());
  EffectJsonReader content = reader.buffered(value);
  // Any failure of the Message variant means the value is none of the two.
  if (JSON_TRY(content.peek()) == JsonToken::Object) {
    if (JsonResult<ResourceLabel> message = read_record(content, kMessageShape, kMessageReaders, label))
      return std::move(*message);
  }
  // Reached for numbers, arrays, booleans, null and objects that fail as a message.
  return std::unexpected(
      reader.error("data did not match any variant of untagged enum ResourceLabel"));
}

void serialize_resource_label(JsonSink& sink, const ResourceLabel& label) {
  if (label.form == ResourceLabel::Form::Literal) {
    write_json_text(sink, label.text.view());
    return;
  }
  JsonObjectWriter object(sink);
  write_json_text(object.key("message"), label.text.view());
}

}  // namespace quib
