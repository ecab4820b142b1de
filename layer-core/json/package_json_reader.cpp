/*
 * Parses package metadata bytes into a PackageJson tree in three stages: a size check against the
 * caller's limit, a byte scan bounding bracket nesting, then a recursive descent reader over
 * JsonLexer. The scan runs first so the reader's recursion depth is bounded before any value is
 * built. The reader counts values against kPackageJsonMaxNodes and rejects duplicate keys,
 * non-finite numbers and trailing text. Lexer errors are described with their position, while the
 * node-limit error passes through as its fixed message.
 */
#include "layer-core/json/package_json_reader.h"

#include <cmath>

#include "layer-core/base/invariant.h"
#include "layer-core/json/json_lexer.h"

namespace quib {
namespace {

// Stays exactly as written, since error_text returns Limit errors unchanged.
constexpr char kNodeLimitText[] = "Package JSON exceeds the node limit";

// Bounds the nesting over the raw bytes before any parsing, so that the parser never
// recurses deeper than the limit; the syntax itself is judged by the parser.
Status check_nesting_depth(std::span<const std::uint8_t> text) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t byte = text[i];
    if (in_string) {
      // A backslash skips the next byte, so an escaped quote does not end the string; in "a\"["
      // the bracket stays inside the string and is not counted.
      if (byte == '\\')
        ++i;
      else if (byte == '"')
        in_string = false;
    } else if (byte == '"') {
      in_string = true;
    } else if (byte == '[' || byte == '{') {
      // Every opener counts, so the 127th nested opener passes and the 128th fails.
      if (++depth > kPackageJsonMaxDepth) return fail("Package JSON depth exceeds limit");
    } else if ((byte == ']' || byte == '}') && depth > 0) {
      // A closer at depth zero is ignored instead of wrapping the counter; the parser reports the
      // stray closer.
      --depth;
    }
  }
  return {};
}

// Builds the value tree, counting every value (arrays and objects when opened) against
// the node limit.
class PackageJsonReader {
 public:
  explicit PackageJsonReader(std::span<const std::uint8_t> text) : lexer_(text) {}

  JsonResult<PackageJson> read_document() {
    PackageJson value = JSON_TRY(read_value(0));
    lexer_.skip_whitespace();
    // Only whitespace may follow the top-level value.
    if (!lexer_.at_end()) return std::unexpected(lexer_.error_here("trailing characters"));
    return value;
  }

  std::string error_text(const JsonSyntaxError& error) const {
    // Limit errors skip describe, so their message carries no line or column.
    if (error.kind == JsonFailureKind::Limit) return error.message;
    return lexer_.describe(error);
  }

 private:
  JsonResult<PackageJson> read_value(std::size_t depth) {
    lexer_.skip_whitespace();
    std::optional<std::uint8_t> next = lexer_.peek();
    if (!next) return std::unexpected(lexer_.error_here("EOF while parsing a value"));
    // Checked before counting: value number 4,194,304 is accepted and the next fails. Arrays and
    // objects count when opened, before their children.
    if (nodes_ >= kPackageJsonMaxNodes)
      return std::unexpected(JsonSyntaxError{kNodeLimitText, lexer_.offset(), JsonFailureKind::Limit});
    ++nodes_;
    switch (*next) {
      case 'n':
        JSON_TRY(lexer_.read_literal("null"));
        return PackageJson();
      case 't':
        JSON_TRY(lexer_.read_literal("true"));
        return PackageJson::boolean(true);
      case 'f':
        JSON_TRY(lexer_.read_literal("false"));
        return PackageJson::boolean(false);
      case '"':
        return PackageJson::text(JSON_TRY(lexer_.read_string()));
      case '[':
        // The depth passed is the nesting of the container being opened, so a top-level array is
        // depth 1, as the pre-scan counted it.
        return read_array(depth + 1);
      case '{':
        return read_object(depth + 1);
      default:
        // Numbers start with no single fixed byte, so the lexer decides whether one begins here.
        if (lexer_.at_number()) return read_number();
        return std::unexpected(lexer_.error_here("expected value"));
    }
  }

  JsonResult<PackageJson> read_number() {
    std::size_t start = lexer_.offset();
    JsonNumber number = JSON_TRY(lexer_.read_number());
    // Only the float form can hold a non-finite value; it is rejected at the number's start
    // offset.
    if (number.form() == JsonNumber::Form::Float && !std::isfinite(number.as_float()))
      return std::unexpected(JsonSyntaxError{"Non-finite JSON number", start});
    return PackageJson::number(number);
  }

  // Separator after an element or member: true when another one follows.
  JsonResult<bool> read_separator(std::uint8_t close, const char* expected, const char* eof) {
    lexer_.skip_whitespace();
    if (lexer_.consume(',')) return true;
    if (lexer_.consume(close)) return false;
    // At end of input the EOF message is chosen over the expected-token message.
    return std::unexpected(lexer_.error_here(lexer_.at_end() ? eof : expected));
  }

  JsonResult<PackageJson> read_array(std::size_t depth) {
    // Holds because check_nesting_depth already bounded the openers; failing here means the two
    // depth counts disagree.
    require_invariant(depth <= kPackageJsonMaxDepth,
                      "package JSON nested past the pre-scanned depth");
    lexer_.consume('[');
    PackageJson::Array elements;
    lexer_.skip_whitespace();
    // The empty case is handled first so the loop can demand a value after every comma, which
    // makes "[1,]" fail.
    if (lexer_.consume(']')) return PackageJson::array(std::move(elements));
    do {
      elements.push_back(JSON_TRY(read_value(depth)));
    } while (JSON_TRY(read_separator(']', "expected `,` or `]`", "EOF while parsing a list")));
    return PackageJson::array(std::move(elements));
  }

  JsonResult<PackageJson> read_object(std::size_t depth) {
    require_invariant(depth <= kPackageJsonMaxDepth,
                      "package JSON nested past the pre-scanned depth");
    constexpr char kEofInObject[] = "EOF while parsing an object";
    lexer_.consume('{');
    PackageJson::Object members;
    lexer_.skip_whitespace();
    if (lexer_.consume('}')) return PackageJson::object(std::move(members));
    do {
      lexer_.skip_whitespace();
      // An empty peek compares unequal to '"', so end of input also lands here and gets the EOF
      // message.
      if (lexer_.peek() != '"')
        return std::unexpected(
            lexer_.error_here(lexer_.at_end() ? kEofInObject : "key must be a string"));
      // Recorded before reading so a duplicate-key error points at the key's opening quote.
      std::size_t key_offset = lexer_.offset();
      std::string key = JSON_TRY(lexer_.read_string());
      lexer_.skip_whitespace();
      if (!lexer_.consume(':'))
        return std::unexpected(lexer_.error_here(lexer_.at_end() ? kEofInObject : "expected `:`"));
      PackageJson value = JSON_TRY(read_value(depth));
      // try_emplace keeps the first member and reports false for a repeated key.
      if (!members.try_emplace(std::move(key), std::move(value)).second)
        return std::unexpected(JsonSyntaxError{"Duplicate JSON key", key_offset});
    } while (JSON_TRY(read_separator('}', "expected `,` or `}`", kEofInObject)));
    return PackageJson::object(std::move(members));
  }

  JsonLexer lexer_;
  // Counts values over the whole document, not per container.
  std::uint64_t nodes_ = 0;
};

}  // namespace

Result<PackageJson> parse_package_metadata(std::span<const std::uint8_t> text,
                                           std::uint64_t limit) {
  // An oversized text is rejected before any byte of it is scanned.
  if (text.size() > limit) return fail("Package metadata exceeds limit");
  TRY(check_nesting_depth(text));
  PackageJsonReader reader(text);
  JsonResult<PackageJson> value = reader.read_document();
  if (!value) return fail(reader.error_text(value.error()));
  return std::move(*value);
}

Result<PackageJson> parse_package_metadata(std::string_view text, std::uint64_t limit) {
  // Views the characters as bytes without copying; parsing finishes within the call.
  return parse_package_metadata(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), limit);
}

}  // namespace quib
