#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "layer-core/json/package_json.h"

namespace quib {

// Whether a failure is in the text's syntax, described with its line and column, or a limit
// of the reader, reported without a position.
enum class JsonFailureKind : std::uint8_t { Syntax, Limit };

// A failure and the byte offset where it was found (the text's length at its end).
struct JsonSyntaxError {
  std::string message;
  std::size_t offset = 0;
  JsonFailureKind kind = JsonFailureKind::Syntax;
};

template <typename T>
using JsonResult = std::expected<T, JsonSyntaxError>;

// TRY for JsonResult: returns the syntax error from the enclosing function, otherwise
// yields the value.
#define JSON_TRY(expression)                                            \
  ({                                                                    \
    auto&& quib_json_result_ = (expression);                            \
    if (!quib_json_result_.has_value()) [[unlikely]]                    \
      return ::std::unexpected(::std::move(quib_json_result_).error()); \
    ::std::move(quib_json_result_).value();                             \
  })

// The tokens of RFC 8259 JSON text over borrowed bytes: whitespace, literals, strings
// (escapes decoded, surrogate pairs joined, UTF-8 validated) and numbers in their three
// forms. The value readers build their trees and apply their own limits on top of it.
class JsonLexer {
 public:
  explicit JsonLexer(std::span<const std::uint8_t> text) : text_(text) {}
  // Starts reading at `start`, as if the bytes before it had been read.
  JsonLexer(std::span<const std::uint8_t> text, std::size_t start) : text_(text), offset_(start) {}

  // Skips spaces, tabs, line feeds and carriage returns.
  void skip_whitespace() {
    while (offset_ < text_.size()) {
      std::uint8_t byte = text_[offset_];
      if (byte != ' ' && byte != '\t' && byte != '\n' && byte != '\r') return;
      ++offset_;
    }
  }
  std::optional<std::uint8_t> peek() const {
    if (at_end()) return std::nullopt;
    return text_[offset_];
  }
  // Consumes the next byte when it is `byte`.
  bool consume(std::uint8_t byte) {
    if (at_end() || text_[offset_] != byte) return false;
    ++offset_;
    return true;
  }
  std::size_t offset() const { return offset_; }
  bool at_end() const { return offset_ == text_.size(); }
  // Whether a number starts here: "-" or a digit.
  bool at_number() const {
    return !at_end() && (text_[offset_] == '-' || (text_[offset_] >= '0' && text_[offset_] <= '9'));
  }

  JsonSyntaxError error_here(std::string message) const { return {std::move(message), offset_}; }

  // The literal `word` ("null", "true", "false"), letter by letter.
  JsonResult<void> read_literal(std::string_view word);
  // A string starting at its opening quotation mark; gives the decoded UTF-8 text.
  JsonResult<std::string> read_string();
  // The same into `out`, whose earlier contents are replaced (its capacity is reused).
  JsonResult<void> read_string_into(std::string& out);
  // The same as a view: into the text itself when the string holds only printable ASCII
  // without escapes, else into `scratch`. Valid while both are.
  JsonResult<std::string_view> read_string_view(std::string& scratch);
  // A number starting at its "-" or first digit. An integer without fraction or exponent
  // is unsigned when it is not negative and fits 64 bits, signed when it is below zero and
  // fits; every other number is a float, infinite when its magnitude is out of range.
  JsonResult<JsonNumber> read_number();

  // "<message> at line L column C", both counted from 1 at the error's offset.
  std::string describe(const JsonSyntaxError& error) const;

 private:
  JsonResult<std::uint32_t> read_hex_escape();
  JsonResult<void> read_escape(std::string& out);
  JsonResult<void> copy_utf8_sequence(std::string& out);
  JsonResult<void> skip_digits();

  std::span<const std::uint8_t> text_;
  std::size_t offset_ = 0;
};

}  // namespace quib
