/*
 * Parses the shader member of effects, which is a string of inline WGSL, an array of module names,
 * or an object with a "sources" array of texts; texts become byte contents. parse_effect_shader
 * takes strings directly. Any other value is skipped and re-read from a buffered copy by
 * read_modules or read_linked. Those return nullopt instead of an error, so a mismatch falls
 * through to a single "untagged enum" error.
 */
#include "layer-core/effect_parts/effect_shader.h"

#include <memory>
#include <optional>
#include <vector>

namespace quib {
namespace {

// Module names from buffered content: an array whose elements are all strings.
std::optional<ShaderModules> read_modules(EffectJsonReader& content) {
  JsonResult<EffectJsonReader::ArrayCursor> cursor = content.enter_array();
  std::vector<SharedText> names;
  while (content.next_element(*cursor).value_or(false)) {
    // Any element that is not a string rejects the whole array, for example ["a.wgsl", 1].
    if (content.peek().value_or(JsonToken::Null) != JsonToken::String) return std::nullopt;
    names.push_back(*content.read_text());
  }
  return ShaderModules{SharedArray(std::move(names))};
}

// An array of strings, each a source of its own.
std::optional<SharedArray<ShaderSource>> read_sources(EffectJsonReader& content) {
  if (content.peek().value_or(JsonToken::Null) != JsonToken::Array) return std::nullopt;
  JsonResult<EffectJsonReader::ArrayCursor> cursor = content.enter_array();
  std::vector<ShaderSource> sources;
  while (content.next_element(*cursor).value_or(false)) {
    if (content.peek().value_or(JsonToken::Null) != JsonToken::String) return std::nullopt;
    sources.push_back(new_shader_source(*content.read_string()));
  }
  return SharedArray(std::move(sources));
}

// Linked sources from buffered content: "sources" exactly once; other keys are ignored.
std::optional<LinkedShader> read_linked(EffectJsonReader& content) {
  JsonResult<EffectJsonReader::ObjectCursor> cursor = content.enter_object();
  std::optional<SharedArray<ShaderSource>> sources;
  while (std::optional<std::string_view> key = content.next_key(*cursor).value_or(std::nullopt)) {
    if (*key != "sources") {
      (void)content.skip_value();
      continue;
    }
    // A second "sources" key rejects the object rather than letting the later one win.
    if (sources) return std::nullopt;
    sources = read_sources(content);
    if (!sources) return std::nullopt;
  }
  // An object without "sources", such as {}, matches no variant.
  if (!sources) return std::nullopt;
  return LinkedShader{std::move(*sources)};
}

}  // namespace

ShaderSource new_shader_source(std::string_view text) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
  return new_byte_content(std::move(bytes));
}

std::string_view shader_text(const ShaderSource& source) {
  const std::vector<std::uint8_t>* bytes = source.content->bytes();
  // The view borrows the content's bytes, so it is valid only while the source still holds them.
  return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

JsonResult<EffectShader> parse_effect_shader(EffectJsonReader& reader) {
  // A string is always inline code, so it needs no buffering.
  if (JSON_TRY(reader.peek()) == JsonToken::String)
    return InlineShader{new_shader_source(JSON_TRY(reader.read_string()))};
  // Skipping first leaves the reader past the value whichever way the buffered read goes, and the
  // error is still raised at the reader.
  JsonSpan value = JSON_TRY(reader.skip_value());
  EffectJsonReader content = reader.buffered(value);
  JsonToken token = JSON_TRY(content.peek());
  if (token == JsonToken::Array) {
    if (std::optional<ShaderModules> modules = read_modules(content)) return *modules;
  } else if (token == JsonToken::Object) {
    if (std::optional<LinkedShader> linked = read_linked(content)) return *linked;
  }
  return std::unexpected(
      reader.error("data did not match any variant of untagged enum EffectShader"));
}

}  // namespace quib
