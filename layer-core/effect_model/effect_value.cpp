/*
 * Reads and writes EffectValue, a variant of eight payload kinds, as an adjacently tagged JSON
 * envelope. read_effect_value peeks at the next token to choose the object or array form. Both
 * forms learn the kind through read_kind and then hand the payload to read_payload, which
 * dispatches on that kind. kValueKindNames is indexed by the kind, which is also the Payload
 * variant index, so reading and serialize_effect_value agree only while the names, the enum and
 * the variant keep one order. Texture payloads are resolved against the texture catalogue while
 * they are read.
 */
#include "layer-core/effect_model/effect_value.h"

#include <string_view>
#include <utility>

#include "layer-core/effect_json/json_struct_reader.h"
#include "layer-core/effect_parts/rgb_color_json.h"

namespace quib {
namespace {

// Position i names EffectValueKind i and Payload alternative i; for example, index 6 is "lut3d"
// and Lut3dValue.
constexpr std::array<std::string_view, 8> kValueKindNames = {
    "number", "toggle", "choice", "color", "curve", "gradient", "lut3d", "texture"};
constexpr char kEnvelope[] = "adjacently tagged enum EffectValue";

// A curve point is a two-element JSON array of floats, such as [0.25, 0.5].
JsonResult<CurvePoint> read_curve_point(EffectJsonReader& reader) {
  return read_tuple<float, 2>(reader, [](EffectJsonReader& r) { return r.read_f32(); });
}

// Null means no texture. Anything else must be a texture source object, and a failure to resolve
// it becomes a JSON error at the reader's position.
JsonResult<TextureValue> read_texture_payload(EffectJsonReader& reader) {
  if (JSON_TRY(reader.skip_null())) return TextureValue{};
  TextureSourceData data = JSON_TRY(read_texture_source_data(reader));
  Result<PaperSource> source = resolve_texture_source(std::move(data));
  if (!source) return std::unexpected(reader.error(std::move(source).error()));
  return TextureValue{std::move(*source)};
}

// Each case builds the Payload alternative that matches kind, so EffectValue::kind() later reports
// the kind that was read.
JsonResult<EffectValue::Payload> read_payload(EffectJsonReader& reader, EffectValueKind kind) {
  switch (kind) {
    case EffectValueKind::Number:
      return JSON_TRY(reader.read_f32());
    case EffectValueKind::Toggle:
      return JSON_TRY(reader.read_bool());
    case EffectValueKind::Choice:
      return ChoiceValue{JSON_TRY(reader.read_u32())};
    case EffectValueKind::Color:
      return JSON_TRY(read_rgb_color(reader));
    case EffectValueKind::Curve:
      return CurveValue{JSON_TRY(read_list<CurvePoint>(reader, read_curve_point))};
    case EffectValueKind::Gradient:
      return JSON_TRY(read_gradient_definition(reader));
    case EffectValueKind::Lut3d:
      // Like texture, lut3d accepts null as an empty table.
      if (JSON_TRY(reader.skip_null())) return Lut3dValue{};
      return Lut3dValue{JSON_TRY(read_lut3d(reader))};
    case EffectValueKind::Texture:
      return JSON_TRY(read_texture_payload(reader));
  }
  // Every enumerator returns inside the switch above.
  std::unreachable();
}

// The tag becomes an index into kValueKindNames; forms selects which spellings read_variant
// accepts, and the array envelope passes object = false.
JsonResult<EffectValueKind> read_kind(EffectJsonReader& reader, VariantForms forms) {
  return static_cast<EffectValueKind>(
      JSON_TRY(reader.read_variant(kValueKindNames, "variant identifier", forms)));
}

JsonSyntaxError duplicate(const EffectJsonReader& reader, std::string_view key) {
  return reader.error("duplicate field `" + std::string(key) + "`");
}

// The members in any order; a payload before its kind is buffered until the kind is known.
JsonResult<EffectValue> read_envelope_object(EffectJsonReader& reader) {
  EffectJsonReader::ObjectCursor cursor = JSON_TRY(reader.enter_object());
  std::optional<EffectValueKind> kind;
  std::optional<EffectValue::Payload> payload;
  // A "value" that arrives before "kind" is skipped and its span kept. For {"value": 0.5, "kind":
  // "number"}, 0.5 is held and then read as a float once "kind" is seen.
  std::optional<JsonSpan> held;
  while (std::optional<std::string_view> key = JSON_TRY(reader.next_key(cursor))) {
    if (*key == "kind") {
      // A repeated "kind" fails rather than overriding, because a payload may already have been
      // read under the first kind.
      if (kind) return std::unexpected(duplicate(reader, "kind"));
      kind = JSON_TRY(read_kind(reader, {.object = true, .index = true}));
      if (held) {
        EffectJsonReader content = reader.buffered(*held);
        payload = JSON_TRY(read_payload(content, *kind));
      }
    } else if (*key == "value") {
      // A second "value" is a duplicate whether the first one was parsed or only held.
      if (payload || held) return std::unexpected(duplicate(reader, "value"));
      if (kind)
        payload = JSON_TRY(read_payload(reader, *kind));
      else
        held = JSON_TRY(reader.skip_value());
    } else {
      JSON_TRY(reader.skip_value());
    }
  }
  if (!kind) return std::unexpected(reader.error("missing field `kind`"));
  if (payload) return EffectValue{std::move(*payload)};
  // When "value" is absent, lut3d and texture fall back to an empty table or no source; every
  // other kind fails.
  if (*kind == EffectValueKind::Lut3d) return EffectValue{Lut3dValue{}};
  if (*kind == EffectValueKind::Texture) return EffectValue{TextureValue{}};
  return std::unexpected(reader.error("missing field `value`"));
}

// The array form needs exactly [kind, payload]. Zero elements reports length 0, one element
// reports length 1, and three or more report surplus elements. Here the payload is required even
// for lut3d and texture.
JsonResult<EffectValue> read_envelope_array(EffectJsonReader& reader) {
  EffectJsonReader::ArrayCursor cursor = JSON_TRY(reader.enter_array());
  if (!JSON_TRY(reader.next_element(cursor)))
    return std::unexpected(reader.invalid_length(0, kEnvelope));
  EffectValueKind kind = JSON_TRY(read_kind(reader, {.object = false, .index = true}));
  if (!JSON_TRY(reader.next_element(cursor)))
    return std::unexpected(reader.invalid_length(1, kEnvelope));
  EffectValue value{JSON_TRY(read_payload(reader, kind))};
  if (JSON_TRY(reader.next_element(cursor)))
    return std::unexpected(reader.surplus_elements(cursor, 2));
  return value;
}

// The switch runs on the payload's own index, so each std::get names the alternative actually
// held.
void write_payload(JsonSink& sink, const EffectValue& value) {
  const EffectValue::Payload& payload = value.payload;
  switch (value.kind()) {
    case EffectValueKind::Number:
      return write_json_number(sink, std::get<float>(payload));
    case EffectValueKind::Toggle:
      return write_json_bool(sink, std::get<bool>(payload));
    case EffectValueKind::Choice:
      return write_json_number(sink, std::get<ChoiceValue>(payload).index);
    case EffectValueKind::Color:
      return write_rgb_color(sink, std::get<RgbColor>(payload));
    case EffectValueKind::Curve:
      return write_json_list(sink, std::get<CurveValue>(payload).points,
                             [](JsonSink& out, const CurvePoint& point) {
                               write_json_numbers(out, point);
                             });
    case EffectValueKind::Gradient:
      return write_gradient_definition(sink, std::get<GradientDefinition>(payload));
    case EffectValueKind::Lut3d: {
      const Lut3dValue& lookup = std::get<Lut3dValue>(payload);
      // An empty table is written as null, which read_payload reads back as an empty Lut3dValue.
      if (!lookup.table) return sink.append("null");
      return write_lut3d(sink, *lookup.table);
    }
    case EffectValueKind::Texture: {
      const TextureValue& texture = std::get<TextureValue>(payload);
      if (!texture.source) return sink.append("null");
      return write_paper_source(sink, *texture.source);
    }
  }
}

}  // namespace

// Only objects and arrays are envelopes; any other token, such as a bare number, is a type error
// naming the envelope.
JsonResult<EffectValue> read_effect_value(EffectJsonReader& reader) {
  JsonToken token = JSON_TRY(reader.peek());
  if (token == JsonToken::Object) return read_envelope_object(reader);
  if (token == JsonToken::Array) return read_envelope_array(reader);
  return std::unexpected(reader.invalid_type(kEnvelope));
}

JsonResult<std::vector<EffectValue>> read_effect_value_list(EffectJsonReader& reader) {
  return read_list<EffectValue>(reader, read_effect_value);
}

// The object form is always written with "kind" before "value", so reading this output never takes
// the held-span path.
void serialize_effect_value(JsonSink& sink, const EffectValue& value) {
  JsonObjectWriter object(sink);
  write_json_text(object.key("kind"), kValueKindNames[value.payload.index()]);
  write_payload(object.key("value"), value);
}

}  // namespace quib
