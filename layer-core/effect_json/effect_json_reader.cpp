/*
 * Implements a pull reader over a JsonLexer. Type readers peek at the kind of the next value and
 * then read it, and each read records its last consumed byte so that errors other than syntax
 * errors can point at it. Objects and arrays are walked with cursors: enter_object or enter_array
 * raises the depth, and next_key or next_element lowers it when it meets the closing bracket. A
 * buffered child reader is limited to one skipped value's bytes, shares its parent's scratch
 * string and interner, and pins its errors to the outermost buffered value. The wording of errors
 * (invalid type, invalid value, unknown variant, invalid length) is built here.
 */
#include "layer-core/effect_json/effect_json_reader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layer-core/json/json_text.h"

namespace quib {
namespace {

constexpr char kEofInObject[] = "EOF while parsing an object";
constexpr char kEofInList[] = "EOF while parsing a list";

// Integers go through std::to_string, so -2 gives "-2". Floats are formatted by format_json_float
// into a local buffer.
std::string number_text(const JsonNumber& number) {
  switch (number.form()) {
    case JsonNumber::Form::Unsigned:
      return std::to_string(number.as_unsigned());
    case JsonNumber::Form::Signed:
      return std::to_string(number.as_signed());
    case JsonNumber::Form::Float:
      break;
  }
  JsonFloatText text;
  return std::string(format_json_float(number.as_float(), text));
}

// For example, -1 gives "integer `-1`".
std::string found_number(const JsonNumber& number) {
  const char* form = number.form() == JsonNumber::Form::Float ? "floating point `" : "integer `";
  return form + number_text(number) + "`";
}

// Gives the first match, so a name listed twice always maps to its first index.
std::optional<std::size_t> index_of(std::span<const std::string_view> names,
                                    std::string_view name) {
  auto found = std::ranges::find(names, name);
  if (found == names.end()) return std::nullopt;
  return static_cast<std::size_t>(found - names.begin());
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  return "unknown variant `" + std::string(name) + "`, expected " + expected_names(names);
}

}  // namespace

// A single name stands alone and an empty list gives an empty string.
std::string expected_names(std::span<const std::string_view> names) {
  std::string text = names.size() > 2 ? "one of " : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += names.size() == 2 ? " or " : ", ";
    text.append("`").append(names[i]).append("`");
  }
  return text;
}

EffectJsonReader::EffectJsonReader(std::span<const std::uint8_t> text)
    : text_(text),
      bound_(text.size()),
      lexer_(text),
      scratch_(&own_scratch_),
      own_texts_(text.size()),
      texts_(&own_texts_) {}

// The child's lexer sees only the bytes up to the value's end and starts at its beginning. Offsets
// therefore stay absolute in the whole text, and the child cannot read past the value. It points
// to the parent's scratch and interner, so the parent must outlive it, and its own interner is
// left empty. A parent that is itself buffered passes on its end. Otherwise the end is value.end -
// 1, so a value at [10, 15) reports at byte 14. Depth carries over, so the nesting limit counts
// the whole document.
EffectJsonReader::EffectJsonReader(const EffectJsonReader& parent, JsonSpan value)
    : text_(parent.text_),
      bound_(value.end),
      lexer_(parent.text_.first(value.end), value.begin),
      scratch_(parent.scratch_),
      own_texts_(0),
      texts_(parent.texts_),
      depth_(parent.depth_),
      last_(value.begin),
      buffered_end_(parent.buffered_end_.value_or(value.end - 1)) {}

EffectJsonReader EffectJsonReader::buffered(JsonSpan value) const {
  return EffectJsonReader(*this, value);
}

// Only the lexer offset, depth and last byte are saved and restored. The lexer is rebuilt over the
// same bound, so a buffered reader stays inside its value. Text interned or scratch written by a
// failed read is not undone.
bool EffectJsonReader::try_read(FunctionRef<JsonResult<void>()> read) {
  std::size_t offset = lexer_.offset();
  std::size_t depth = depth_;
  std::size_t last = last_;
  if (read()) return true;
  lexer_ = JsonLexer(text_.first(bound_), offset);
  depth_ = depth;
  last_ = last;
  return false;
}

// Only the first byte is classified, and the value is checked only when it is read. For example,
// "nul" peeks as Null and then fails in read_literal.
JsonResult<JsonToken> EffectJsonReader::peek() {
  lexer_.skip_whitespace();
  std::optional<std::uint8_t> next = lexer_.peek();
  if (!next) return std::unexpected(lexer_.error_here("EOF while parsing a value"));
  switch (*next) {
    case 'n':
      return JsonToken::Null;
    case 't':
    case 'f':
      return JsonToken::Boolean;
    case '"':
      return JsonToken::String;
    case '[':
      return JsonToken::Array;
    case '{':
      return JsonToken::Object;
    default:
      if (lexer_.at_number()) return JsonToken::Number;
      return std::unexpected(lexer_.error_here("expected value"));
  }
}

JsonResult<void> EffectJsonReader::expect_end() {
  lexer_.skip_whitespace();
  if (!lexer_.at_end()) return std::unexpected(lexer_.error_here("trailing characters"));
  return {};
}

// consumed() runs before the finiteness test, so an out-of-range error points at the number's last
// byte.
JsonResult<JsonNumber> EffectJsonReader::read_number() {
  JsonNumber number = JSON_TRY(lexer_.read_number());
  consumed();
  if (number.form() == JsonNumber::Form::Float && !std::isfinite(number.as_float()))
    return std::unexpected(error("number out of range"));
  return number;
}

JsonResult<float> EffectJsonReader::read_f32() {
  return static_cast<float>(JSON_TRY(read_float("f32")));
}

JsonResult<double> EffectJsonReader::read_f64() { return read_float("f64"); }

// Integers of either form are accepted for a float and converted, so 3 reads as 3.0.
JsonResult<double> EffectJsonReader::read_float(std::string_view name) {
  if (JSON_TRY(peek()) != JsonToken::Number) return std::unexpected(invalid_type(name));
  JsonNumber number = JSON_TRY(read_number());
  switch (number.form()) {
    case JsonNumber::Form::Unsigned:
      return static_cast<double>(number.as_unsigned());
    case JsonNumber::Form::Signed:
      return static_cast<double>(number.as_signed());
    case JsonNumber::Form::Float:
      break;
  }
  return number.as_float();
}

// Only an unsigned-form integer within the type's range passes. A float is reported as a wrong
// type, and a signed-form or too-large integer as a wrong value. For example, 300 read as u8 gives
// "invalid value: integer `300`, expected u8".
template <typename Unsigned>
JsonResult<Unsigned> EffectJsonReader::read_unsigned(std::string_view name) {
  if (JSON_TRY(peek()) != JsonToken::Number) return std::unexpected(invalid_type(name));
  JsonNumber number = JSON_TRY(read_number());
  if (number.form() == JsonNumber::Form::Unsigned &&
      number.as_unsigned() <= std::numeric_limits<Unsigned>::max())
    return static_cast<Unsigned>(number.as_unsigned());
  std::string what = number.form() == JsonNumber::Form::Float ? "invalid type: " : "invalid value: ";
  return std::unexpected(error(what + found_number(number) + ", expected " + std::string(name)));
}

JsonResult<std::uint32_t> EffectJsonReader::read_u32() {
  return read_unsigned<std::uint32_t>("u32");
}

JsonResult<std::uint8_t> EffectJsonReader::read_u8() { return read_unsigned<std::uint8_t>("u8"); }

// peek only guarantees a leading 't' or 'f', and read_literal then checks the whole word.
JsonResult<bool> EffectJsonReader::read_bool() {
  if (JSON_TRY(peek()) != JsonToken::Boolean) return std::unexpected(invalid_type("a boolean"));
  bool value = lexer_.peek() == 't';
  JSON_TRY(lexer_.read_literal(value ? "true" : "false"));
  consumed();
  return value;
}

// The view may lie in the scratch string, which buffered children share, so it lasts only until
// the next read.
JsonResult<std::string_view> EffectJsonReader::read_string() {
  if (JSON_TRY(peek()) != JsonToken::String) return std::unexpected(invalid_type("a string"));
  std::string_view text = JSON_TRY(lexer_.read_string_view(*scratch_));
  consumed();
  return text;
}

// Interned in the interner the reader points to, which for a buffered reader is the root's, so
// equal strings share bytes across both.
JsonResult<SharedText> EffectJsonReader::read_text() {
  return texts_->intern(JSON_TRY(read_string()));
}

JsonResult<bool> EffectJsonReader::skip_null() {
  if (JSON_TRY(peek()) != JsonToken::Null) return false;
  JSON_TRY(lexer_.read_literal("null"));
  consumed();
  return true;
}

// A string is always accepted. An object is accepted only with forms.object, and a number only
// with forms.index inside buffered content. Any other token falls through to invalid_type, which
// also reads over the value.
JsonResult<std::size_t> EffectJsonReader::read_variant(std::span<const std::string_view> names,
                                                       std::string_view expected,
                                                       VariantForms forms) {
  JsonToken token = JSON_TRY(peek());
  if (token == JsonToken::String) {
    std::string_view name = JSON_TRY(read_string());
    if (std::optional<std::size_t> index = index_of(names, name)) return *index;
    return std::unexpected(error(unknown_variant(name, names)));
  }
  // The object needs exactly one key, naming a variant, with null as its value. {"a": null}
  // passes, while {} and a second key both fail as a map. A non-null value fails as "unit
  // variant".
  if (token == JsonToken::Object && forms.object) {
    ObjectCursor cursor = JSON_TRY(enter_object());
    std::optional<std::string_view> name = JSON_TRY(next_key(cursor));
    if (!name) return std::unexpected(error("invalid type: map, expected " + std::string(expected)));
    std::optional<std::size_t> index = index_of(names, *name);
    if (!index) return std::unexpected(error(unknown_variant(*name, names)));
    if (!JSON_TRY(skip_null())) return std::unexpected(invalid_type("unit variant"));
    if (JSON_TRY(next_key(cursor)))
      return std::unexpected(error("invalid type: map, expected " + std::string(expected)));
    return *index;
  }
  // The number must be unsigned and below the count of names. With three names, 2 gives index 2,
  // while 3 fails as an invalid value and -1 or 1.5 as an invalid type.
  if (token == JsonToken::Number && forms.index && is_buffered()) {
    JsonNumber number = JSON_TRY(read_number());
    if (number.form() == JsonNumber::Form::Unsigned) {
      if (number.as_unsigned() < names.size()) return number.as_unsigned();
      return std::unexpected(error("invalid value: " + found_number(number) +
                                   ", expected variant index 0 <= i < " +
                                   std::to_string(names.size())));
    }
    return std::unexpected(
        error("invalid type: " + found_number(number) + ", expected " + std::string(expected)));
  }
  return std::unexpected(invalid_type(expected));
}

// The depth is checked before the bracket is consumed, so the error points at the bracket. With
// the limit of 127, the 128th nested opening fails.
JsonResult<void> EffectJsonReader::open(std::uint8_t bracket) {
  if (depth_ >= kEffectJsonMaxDepth)
    return std::unexpected(lexer_.error_here("recursion limit exceeded"));
  lexer_.consume(bracket);
  consumed();
  ++depth_;
  return {};
}

// Called only after next_key or next_element has consumed the closing bracket.
void EffectJsonReader::close() {
  consumed();
  --depth_;
}

JsonResult<EffectJsonReader::ObjectCursor> EffectJsonReader::enter_object() {
  JSON_TRY(open('{'));
  return ObjectCursor{};
}

JsonResult<EffectJsonReader::ArrayCursor> EffectJsonReader::enter_array() {
  JSON_TRY(open('['));
  return ArrayCursor{};
}

// The closing brace is only accepted where a member could start. {"a":1,} therefore fails with
// "key must be a string" after the comma.
JsonResult<std::optional<std::string_view>> EffectJsonReader::next_key(ObjectCursor& cursor) {
  lexer_.skip_whitespace();
  if (lexer_.consume('}')) {
    close();
    return std::nullopt;
  }
  if (!cursor.first) {
    if (!lexer_.consume(','))
      return std::unexpected(
          lexer_.error_here(lexer_.at_end() ? kEofInObject : "expected `,` or `}`"));
    lexer_.skip_whitespace();
  }
  cursor.first = false;
  if (lexer_.peek() != '"')
    return std::unexpected(
        lexer_.error_here(lexer_.at_end() ? kEofInObject : "key must be a string"));
  std::string_view key = JSON_TRY(lexer_.read_string_view(*scratch_));
  consumed();
  lexer_.skip_whitespace();
  // The reader stops after the colon, and the caller must read or skip the value before calling
  // next_key again.
  if (!lexer_.consume(':'))
    return std::unexpected(lexer_.error_here(lexer_.at_end() ? kEofInObject : "expected `:`"));
  return std::optional<std::string_view>(key);
}

// A trailing comma is not caught here. In [1,] this returns true, and the caller's next read fails
// at "]" with "expected value".
JsonResult<bool> EffectJsonReader::next_element(ArrayCursor& cursor) {
  lexer_.skip_whitespace();
  if (lexer_.consume(']')) {
    close();
    return false;
  }
  if (!cursor.first) {
    if (!lexer_.consume(','))
      return std::unexpected(
          lexer_.error_here(lexer_.at_end() ? kEofInList : "expected `,` or `]`"));
    lexer_.skip_whitespace();
  }
  cursor.first = false;
  return true;
}

// Arrays and objects recurse through enter_array and enter_object, so the depth limit also bounds
// this recursion. begin is taken after peek has skipped whitespace, so the span starts at the
// value's first byte. Strings are decoded into scratch and dropped.
JsonResult<JsonSpan> EffectJsonReader::skip_value() {
  JsonToken token = JSON_TRY(peek());
  std::size_t begin = lexer_.offset();
  switch (token) {
    case JsonToken::Null:
      JSON_TRY(lexer_.read_literal("null"));
      break;
    case JsonToken::Boolean:
      JSON_TRY(lexer_.read_literal(lexer_.peek() == 't' ? "true" : "false"));
      break;
    case JsonToken::Number:
      JSON_TRY(read_number());
      break;
    case JsonToken::String:
      JSON_TRY(lexer_.read_string_view(*scratch_));
      break;
    case JsonToken::Array: {
      ArrayCursor cursor = JSON_TRY(enter_array());
      while (JSON_TRY(next_element(cursor))) JSON_TRY(skip_value());
      break;
    }
    case JsonToken::Object: {
      ObjectCursor cursor = JSON_TRY(enter_object());
      while (JSON_TRY(next_key(cursor))) JSON_TRY(skip_value());
      break;
    }
  }
  consumed();
  return JsonSpan{begin, lexer_.offset()};
}

// A buffered reader always reports at its fixed end, any other reader at the last consumed byte.
JsonSyntaxError EffectJsonReader::error(std::string message) const {
  return {std::move(message), buffered_end_.value_or(last_)};
}

// Reads just enough of the value to name it. Literals and numbers are read whole and a string is
// decoded into scratch, but for an array or object only the bracket is consumed, without raising
// the depth. If reading the value fails, that syntax error is returned instead of the type error.
JsonSyntaxError EffectJsonReader::invalid_type(std::string_view expected) {
  JsonResult<JsonToken> token = peek();
  if (!token) return token.error();
  std::string found;
  switch (*token) {
    case JsonToken::Null:
    case JsonToken::Boolean: {
      std::string_view word = lexer_.peek() == 'n' ? "null" : lexer_.peek() == 't' ? "true" : "false";
      if (JsonResult<void> read = lexer_.read_literal(word); !read) return read.error();
      found = word == "null" ? "null" : "boolean `" + std::string(word) + "`";
      break;
    }
    case JsonToken::Number: {
      JsonResult<JsonNumber> number = read_number();
      if (!number) return number.error();
      found = found_number(*number);
      break;
    }
    case JsonToken::String:
      if (JsonResult<void> read = lexer_.read_string_into(*scratch_); !read) return read.error();
      found = "string \"" + *scratch_ + "\"";
      break;
    case JsonToken::Array:
      lexer_.consume('[');
      found = "sequence";
      break;
    case JsonToken::Object:
      lexer_.consume('{');
      found = "map";
      break;
  }
  consumed();
  return error("invalid type: " + found + ", expected " + std::string(expected));
}

JsonSyntaxError EffectJsonReader::invalid_length(std::size_t count,
                                                 std::string_view expected) const {
  return error("invalid length " + std::to_string(count) + ", expected " + std::string(expected));
}

// Outside buffered content, the surplus element is reported as trailing characters. Buffered, the
// rest of the array is skipped and counted: four elements where two are used give "invalid length
// 4, expected 2 elements in sequence". A broken separator just ends the count, through
// value_or(false).
JsonSyntaxError EffectJsonReader::surplus_elements(ArrayCursor& cursor, std::size_t used) {
  if (!is_buffered()) return lexer_.error_here("trailing characters");
  std::size_t count = used;
  do {
    if (JsonResult<JsonSpan> skipped = skip_value(); !skipped) return skipped.error();
    ++count;
  } while (next_element(cursor).value_or(false));
  return invalid_length(count, std::to_string(used) +
                                   (used == 1 ? " element in sequence" : " elements in sequence"));
}

// A fresh lexer over the full text resolves the offset, which is valid because a buffered reader's
// offsets are absolute too.
std::string EffectJsonReader::describe(const JsonSyntaxError& error) const {
  return JsonLexer(text_).describe(error);
}

}  // namespace quib
