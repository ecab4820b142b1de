/*
 * Scans JSON strings, numbers and literals over a byte span, with offset_ as the only position
 * state. Strings are read as runs of plain ASCII found eight bytes at a time, copied in bulk, with
 * escapes, control bytes and multibyte UTF-8 handled between runs; read_string_view copies nothing
 * when one run reaches the closing quote. Numbers are checked against the grammar first, then
 * converted as 64-bit integers when possible, else as doubles. Errors record the offset where they
 * arose, and describe turns that offset into a line and column.
 */
#include "layer-core/json/json_lexer.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "layer-core/base/utf8.h"

namespace quib {
namespace {

constexpr char kEofInString[] = "EOF while parsing a string";
constexpr char kInvalidNumber[] = "invalid number";
constexpr char kInvalidEscape[] = "invalid escape";
constexpr char kInvalidCodePoint[] = "invalid unicode code point";
constexpr char kLoneSurrogate[] = "lone surrogate in hex escape";

bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

// Plain bytes are printable ASCII that need no decoding; bytes from 0x80 go through UTF-8
// validation, and those below 0x20 are errors.
bool is_plain_string_byte(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

std::optional<std::uint32_t> hex_value(std::uint8_t byte) {
  if (is_digit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return std::nullopt;
}

// For example U+00E9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29,
// giving 0xA9. The largest input from read_escape, a joined surrogate pair, is 0x10FFFF.
void append_utf8(std::string& out, std::uint32_t code_point) {
  auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (code_point < 0x80) {
    put(code_point);
  } else if (code_point < 0x800) {
    put(0xC0 | code_point >> 6);
    put(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    put(0xE0 | code_point >> 12);
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  } else {
    put(0xF0 | code_point >> 18);
    put(0x80 | (code_point >> 12 & 0x3F));
    put(0x80 | (code_point >> 6 & 0x3F));
    put(0x80 | (code_point & 0x3F));
  }
}

// A float whose text lies outside the range std::from_chars reports: the C library
// rounds it to an infinity or to a (signed) zero or subnormal value.
double out_of_range_float(std::string_view text) {
  // strtod needs a terminating NUL, which the borrowed span does not have.
  std::string terminated(text);
  return std::strtod(terminated.c_str(), nullptr);
}

// The end of the run of plain string bytes that starts at `run`: eight bytes at a time
// while none of the eight ends it, then byte by byte.
std::size_t plain_run_end(std::span<const std::uint8_t> text, std::size_t run) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = kOnes * 0x80;
  // Nonzero when some byte of the word is below n (n at most 0x80).
  auto any_below = [](std::uint64_t word, std::uint64_t n) {
    // Subtracting n sets a byte's high bit when it was below n, and `& ~word` drops bytes whose
    // own high bit was already set. For example 0x1F minus 0x20 wraps to 0xFF and is flagged,
    // while 0x41 becomes 0x21 and is not.
    return (word - kOnes * n) & ~word & kHighBits;
  };
  for (; run + 8 <= text.size(); run += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + run, sizeof word);
    // XOR with a repeated quote or backslash turns those bytes into zero, so "below 1" finds them,
    // and the high-bit term stops at any non-ASCII byte.
    std::uint64_t stops = (word & kHighBits) | any_below(word, 0x20) |
                          any_below(word ^ (kOnes * '"'), 1) | any_below(word ^ (kOnes * '\\'), 1);
    // The lowest flag marks the first byte that ends the run (later flags may be false).
    if (stops != 0) return run + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
  }
  while (run < text.size() && is_plain_string_byte(text[run])) ++run;
  return run;
}

}  // namespace

JsonResult<void> JsonLexer::read_literal(std::string_view word) {
  for (char letter : word) {
    // Running out of text and meeting a wrong letter give different messages.
    if (at_end()) return std::unexpected(error_here("EOF while parsing a value"));
    if (!consume(static_cast<std::uint8_t>(letter)))
      return std::unexpected(error_here("expected ident"));
  }
  return {};
}

JsonResult<std::string> JsonLexer::read_string() {
  std::string out;
  JSON_TRY(read_string_into(out));
  return out;
}

JsonResult<std::string_view> JsonLexer::read_string_view(std::string& scratch) {
  // The caller must be positioned at the opening quotation mark.
  std::size_t start = offset_ + 1;  // after the opening quotation mark
  std::size_t run = plain_run_end(text_, start);
  // Only a run that ends exactly at the closing quote can be returned as a view; otherwise offset_
  // is still at the opening quote, and the whole string is decoded again into `scratch`.
  if (run < text_.size() && text_[run] == '"') {
    offset_ = run + 1;
    return std::string_view(reinterpret_cast<const char*>(text_.data()) + start, run - start);
  }
  JSON_TRY(read_string_into(scratch));
  return std::string_view(scratch);
}

JsonResult<void> JsonLexer::read_string_into(std::string& out) {
  ++offset_;  // the opening quotation mark
  out.clear();
  for (;;) {
    std::size_t run = plain_run_end(text_, offset_);
    // The run may be empty when the string starts with an escape or a non-ASCII byte.
    out.append(reinterpret_cast<const char*>(text_.data()) + offset_, run - offset_);
    offset_ = run;
    if (at_end()) return std::unexpected(error_here(kEofInString));
    std::uint8_t byte = text_[offset_];
    if (byte == '"') {
      ++offset_;
      return {};
    }
    if (byte == '\\') {
      JSON_TRY(read_escape(out));
    } else if (byte < 0x20) {
      return std::unexpected(
          error_here("control character (\\u0000-\\u001F) found while parsing a string"));
    } else {
      JSON_TRY(copy_utf8_sequence(out));
    }
  }
}

JsonResult<void> JsonLexer::copy_utf8_sequence(std::string& out) {
  std::size_t length = utf8_sequence_length(text_.subspan(offset_));
  // A length of 0 from utf8_sequence_length is taken as an invalid sequence.
  if (length == 0) return std::unexpected(error_here(kInvalidCodePoint));
  out.append(reinterpret_cast<const char*>(text_.data()) + offset_, length);
  offset_ += length;
  return {};
}

JsonResult<std::uint32_t> JsonLexer::read_hex_escape() {
  // At the "u" of a \u escape.
  ++offset_;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    if (at_end()) return std::unexpected(error_here(kEofInString));
    std::optional<std::uint32_t> digit = hex_value(text_[offset_]);
    if (!digit) return std::unexpected(error_here(kInvalidEscape));
    // Each digit shifts in four bits: "00e9" gives 0xE9.
    value = value << 4 | *digit;
    ++offset_;
  }
  return value;
}

JsonResult<void> JsonLexer::read_escape(std::string& out) {
  // `start` is kept so that every surrogate error points at the reverse solidus of the first
  // escape.
  std::size_t start = offset_;
  ++offset_;  // the reverse solidus
  if (at_end()) return std::unexpected(error_here(kEofInString));
  std::uint8_t kind = text_[offset_];
  // The two strings pair by index: "n" sits at index 5 of kSimple, and index 5 of kDecoded is a
  // line feed.
  static constexpr std::string_view kSimple = "\"\\/bfnrt";
  static constexpr std::string_view kDecoded = "\"\\/\b\f\n\r\t";
  if (std::size_t index = kSimple.find(static_cast<char>(kind)); index != std::string_view::npos) {
    out.push_back(kDecoded[index]);
    ++offset_;
    return {};
  }
  if (kind != 'u') return std::unexpected(error_here(kInvalidEscape));
  std::uint32_t unit = JSON_TRY(read_hex_escape());
  // A low surrogate with no high surrogate before it is rejected.
  if (unit >= 0xDC00 && unit <= 0xDFFF)
    return std::unexpected(JsonSyntaxError{kLoneSurrogate, start});
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // read_hex_escape expects to stand on the "u", so only the reverse solidus is consumed here.
    if (!consume('\\') || peek() != 'u')
      return std::unexpected(JsonSyntaxError{kLoneSurrogate, start});
    std::uint32_t low = JSON_TRY(read_hex_escape());
    if (low < 0xDC00 || low > 0xDFFF)
      return std::unexpected(JsonSyntaxError{kLoneSurrogate, start});
    // For example D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
  }
  append_utf8(out, unit);
  return {};
}

JsonResult<void> JsonLexer::skip_digits() {
  // At least one digit is required, so "1." and "1e" fail.
  if (at_end() || !is_digit(text_[offset_])) return std::unexpected(error_here(kInvalidNumber));
  while (!at_end() && is_digit(text_[offset_])) ++offset_;
  return {};
}

JsonResult<JsonNumber> JsonLexer::read_number() {
  std::size_t start = offset_;
  bool negative = consume('-');
  // A leading zero may not be followed by digits: "0" and "-0.5" pass, while "01" fails.
  if (consume('0')) {
    if (!at_end() && is_digit(text_[offset_])) return std::unexpected(error_here(kInvalidNumber));
  } else {
    JSON_TRY(skip_digits());
  }
  std::size_t integer_end = offset_;
  bool is_float = false;
  if (consume('.')) {
    JSON_TRY(skip_digits());
    is_float = true;
  }
  if (consume('e') || consume('E')) {
    // The exponent sign is optional and at most one of "+" or "-".
    if (!consume('+')) consume('-');
    JSON_TRY(skip_digits());
    is_float = true;
  }
  const char* first = reinterpret_cast<const char*>(text_.data()) + start;
  const char* last = reinterpret_cast<const char*>(text_.data()) + offset_;
  if (!is_float) {
    std::uint64_t magnitude = 0;
    const char* digits = first + (negative ? 1 : 0);
    const char* digits_end = reinterpret_cast<const char*>(text_.data()) + integer_end;
    // from_chars fails above 2^64 - 1, which leaves such integers to the float path.
    if (std::from_chars(digits, digits_end, magnitude).ec == std::errc()) {
      if (!negative) return JsonNumber::from_unsigned(magnitude);
      constexpr std::uint64_t kLowest = std::uint64_t{1} << 63;
      // A magnitude of up to 2^63 fits below zero: "-9223372036854775808" negates in unsigned
      // arithmetic to INT64_MIN. Zero is excluded, so "-0" becomes the float -0.0.
      if (magnitude != 0 && magnitude <= kLowest)
        return JsonNumber::from_signed(static_cast<std::int64_t>(0 - magnitude));
    }
  }
  double value = 0;
  std::from_chars_result parsed = std::from_chars(first, last, value);
  // from_chars leaves `value` untouched when out of range, so strtod supplies the rounded result.
  if (parsed.ec == std::errc::result_out_of_range) value = out_of_range_float({first, last});
  return JsonNumber::from_float(value);
}

std::string JsonLexer::describe(const JsonSyntaxError& error) const {
  // Offsets past the end, as at an end-of-text error, are clamped to the text's length.
  std::size_t offset = std::min(error.offset, text_.size());
  auto before = text_.first(offset);
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  auto last_newline = std::find(before.rbegin(), before.rend(), '\n');
  std::size_t line_start = static_cast<std::size_t>(before.rend() - last_newline);
  std::size_t column = offset - line_start + 1;
  return error.message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace quib
