#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/base/function_ref.h"
#include "layer-core/base/result.h"
#include "layer-core/effect_json/shared_text.h"
#include "layer-core/effect_json/text_interner.h"
#include "layer-core/json/json_lexer.h"

namespace quib {

// Arrays and objects nest at most this deep; opening one more level is refused.
inline constexpr std::size_t kEffectJsonMaxDepth = 127;

enum class JsonToken : std::uint8_t { Null, Boolean, Number, String, Array, Object };

// The bytes [begin, end) of one value in the text.
struct JsonSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// How a variant name may be given besides its JSON string.
struct VariantForms {
  // An object with the single key naming the variant and the value null.
  bool object = false;
  // The variant's position in declared order, only when read from buffered content.
  bool index = false;
};

// The reader of the effect model's JSON texts, on top of the shared lexer. It reads one
// value at a time as the type readers ask for it and builds nothing of its own.
//
// Buffered content: a value that must be seen whole before it can be interpreted (an
// untagged or internally tagged union, a payload that precedes its tag) is skipped,
// which checks its syntax and nesting, and then read again by a buffered reader over its
// bytes. A buffered reader accepts variant positions where VariantForms allows them,
// reports surplus array elements by count, and reports every error at the last byte of
// the outermost buffered value.
//
// Errors carry the byte offset they are reported at: a syntax error at the byte where it
// was found, every other error at the last byte the reader had consumed.
class EffectJsonReader {
 public:
  explicit EffectJsonReader(std::span<const std::uint8_t> text);
  EffectJsonReader(const EffectJsonReader&) = delete;
  EffectJsonReader& operator=(const EffectJsonReader&) = delete;

  // A reader over a value this reader has skipped.
  EffectJsonReader buffered(JsonSpan value) const;
  bool is_buffered() const { return buffered_end_.has_value(); }

  // Reads with `read` from here; when it fails, the reader stands here again and gives
  // false. A value that must be buffered can first be tried this way: when the direct
  // read succeeds, reading its buffered content would have given the same value.
  bool try_read(FunctionRef<JsonResult<void>()> read);

  // The kind of the next value, after whitespace.
  JsonResult<JsonToken> peek();
  // Only whitespace may follow the top-level value.
  JsonResult<void> expect_end();

  JsonResult<float> read_f32();
  JsonResult<double> read_f64();
  JsonResult<std::uint32_t> read_u32();
  JsonResult<std::uint8_t> read_u8();
  JsonResult<bool> read_bool();
  // A string as a shared text; equal texts of one document share their bytes.
  JsonResult<SharedText> read_text();
  // A string; the view is valid until the next read.
  JsonResult<std::string_view> read_string();
  // Consumes a null and gives true; any other value is left unread and gives false.
  JsonResult<bool> skip_null();
  // A variant name among `names` (its index), in the forms allowed; `expected` describes
  // the value in the invalid-type error.
  JsonResult<std::size_t> read_variant(std::span<const std::string_view> names,
                                       std::string_view expected, VariantForms forms);

  struct ObjectCursor {
    bool first = true;
  };
  struct ArrayCursor {
    bool first = true;
  };
  // At "{" or "[" (after peek): enters the object or array.
  JsonResult<ObjectCursor> enter_object();
  JsonResult<ArrayCursor> enter_array();
  // The next member's key with the reader before its value, or nothing after the closing
  // brace. The view is valid until the next read.
  JsonResult<std::optional<std::string_view>> next_key(ObjectCursor& cursor);
  // Whether another element follows (the reader stands before it), false after "]".
  JsonResult<bool> next_element(ArrayCursor& cursor);

  // Reads over one value of any kind, checking its syntax and nesting.
  JsonResult<JsonSpan> skip_value();

  // An error at the reader's position.
  JsonSyntaxError error(std::string message) const;
  // "invalid type: <the next value>, expected <expected>"; the value is read over.
  JsonSyntaxError invalid_type(std::string_view expected);
  JsonSyntaxError invalid_length(std::size_t count, std::string_view expected) const;
  // The reader stands before an element beyond the `used` ones an array may hold.
  JsonSyntaxError surplus_elements(ArrayCursor& cursor, std::size_t used);
  // "<message> at line L column C".
  std::string describe(const JsonSyntaxError& error) const;

 private:
  EffectJsonReader(const EffectJsonReader& parent, JsonSpan value);

  JsonResult<JsonNumber> read_number();
  JsonResult<double> read_float(std::string_view name);
  template <typename Unsigned>
  JsonResult<Unsigned> read_unsigned(std::string_view name);
  JsonResult<void> open(std::uint8_t bracket);
  void close();
  void consumed() { last_ = lexer_.offset() - 1; }

  std::span<const std::uint8_t> text_;
  // The end of the bytes this reader may read.
  std::size_t bound_;
  JsonLexer lexer_;
  std::string own_scratch_;
  std::string* scratch_;
  TextInterner own_texts_;
  TextInterner* texts_;
  std::size_t depth_ = 0;
  std::size_t last_ = 0;
  std::optional<std::size_t> buffered_end_;
};

// Reads a whole text holding one value: the value, then only whitespace. An error is
// described with its position.
template <typename T, typename Read>
Result<T> read_effect_json(std::span<const std::uint8_t> text, Read read) {
  EffectJsonReader reader(text);
  JsonResult<T> value = read(reader);
  if (value) {
    if (JsonResult<void> end = reader.expect_end(); !end) value = std::unexpected(end.error());
  }
  if (!value) return fail(reader.describe(value.error()));
  return std::move(*value);
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string expected_names(std::span<const std::string_view> names);

}  // namespace quib
