/*
 * Turns the text of hdrgm XMP properties into floats. trim_white_space strips Unicode White_Space
 * from both ends, and parse_gainmap_number_list splits the rest at White_Space runs and parses
 * each word with parse_decimal_float. parse_gainmap_channel_values and parse_gainmap_single_value
 * then check how many values a property gave and spread them over three channels.
 * is_unsigned_decimal vets the syntax before std::from_chars sees a word, so from_chars only has
 * to round it. Results out of the float range become infinity or zero, as decided by
 * magnitude_above_one. Every malformed property fails with kInvalidJpegGainMapMetadata.
 */
#include "layer-photo/photo/gainmap/gainmap_xmp_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace quib {
namespace {

using namespace std::string_view_literals;

// The UTF-8 forms of the Unicode White_Space characters above U+007F.
constexpr std::string_view kWideWhiteSpace[] = {
    "\u0085"sv, "\u00A0"sv, "\u1680"sv, "\u2000"sv, "\u2001"sv, "\u2002"sv, "\u2003"sv, "\u2004"sv,
    "\u2005"sv, "\u2006"sv, "\u2007"sv, "\u2008"sv, "\u2009"sv, "\u200A"sv, "\u2028"sv, "\u2029"sv,
    "\u202F"sv, "\u205F"sv, "\u3000"sv};

// Byte length of the White_Space character the text starts with; 0 when it starts with another.
std::size_t white_space_at(std::string_view text) {
  if (text.empty()) return 0;
  char first = text.front();
  // '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return, the ASCII
  // White_Space controls besides space.
  if (first == ' ' || (first >= '\t' && first <= '\r')) return 1;
  // Each listed character is 2 or 3 bytes long, and starts_with compares bytes, so a truncated
  // sequence never matches.
  for (std::string_view space : kWideWhiteSpace)
    if (text.starts_with(space)) return space.size();
  return 0;
}

// Byte length of the White_Space character the text ends with.
std::size_t white_space_before_end(std::string_view text) {
  // Tries suffixes of 1 to 3 bytes, the lengths a White_Space character can have. A length counts
  // only when the character found there ends exactly at the end of the text. For example, with
  // bytes 61 C2 A0, length 1 sees A0 and gets 0, while length 2 sees C2 A0 and gets 2.
  for (std::size_t length = 1; length <= std::min<std::size_t>(3, text.size()); ++length)
    if (white_space_at(text.substr(text.size() - length)) == length) return length;
  return 0;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && std::ranges::equal(text, lower, [](char a, char b) {
           // Only ASCII letters on the text side are folded, so `lower` must already be lower
           // case; "INF" matches "inf".
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

// Digits with an optional point and fraction, or a point and fraction; then an optional
// exponent with an optional sign and at least one digit. No sign in front.
bool is_unsigned_decimal(std::string_view text) {
  std::size_t whole = digits_at(text, 0);
  std::size_t at = whole;
  std::size_t fraction = 0;
  if (at < text.size() && text[at] == '.') {
    fraction = digits_at(text, at + 1);
    at += 1 + fraction;
  }
  // Rejects a lone "." and a word that begins with the exponent. "5." and ".5" both pass.
  if (whole + fraction == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponent = digits_at(text, at);
    // "1e" and "1e+" fail here, because the exponent needs at least one digit.
    if (exponent == 0) return false;
    at += exponent;
  }
  // Any byte left over, such as a second point or an inner sign, rejects the word.
  return at == text.size();
}

// Whether an unsigned decimal too far out of the float range for the parser lies above 1
// (it overflows) rather than below (it underflows).
bool magnitude_above_one(std::string_view text) {
  // Only called on words that passed is_unsigned_decimal, so the mantissa holds only digits and at
  // most one point, and any exponent has at least one digit.
  std::size_t exponent_at = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponent_at);
  std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::size_t first = mantissa.find_first_not_of("0.");
  // An all-zero mantissa counts as below one, so it becomes zero.
  if (first == std::string_view::npos) return false;
  // The power of ten of the first significant digit, then the exponent added, saturating.
  long long power = first < point ? static_cast<long long>(point - first) - 1 : -static_cast<long long>(first - point);
  // Example: "0.00012e-40" has point 1 and first significant digit 5, so power is -(5-1) = -4,
  // which is the exponent of 1.2e-4. Adding -40 gives -44, so the word becomes 0. "123e50" gives 2
  // + 50 = 52, so it becomes infinity.
  if (exponent_at != std::string_view::npos) {
    std::string_view exponent = text.substr(exponent_at + 1);
    bool negative = exponent.front() == '-';
    long long value = 0;
    for (char c : exponent)
      if (is_digit(c)) value = std::min(value * 10 + (c - '0'), 1000000000LL);
    power += negative ? -value : value;
  }
  return power >= 0;
}

std::optional<float> parse_decimal_float(std::string_view word) {
  bool negative = !word.empty() && word.front() == '-';
  // Only one sign is removed; a second sign is left in the word and fails the syntax check.
  if (!word.empty() && (word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  float value;
  if (equals_ignoring_case(word, "inf") || equals_ignoring_case(word, "infinity")) {
    value = std::numeric_limits<float>::infinity();
  } else if (equals_ignoring_case(word, "nan")) {
    value = std::numeric_limits<float>::quiet_NaN();
  } else {
    if (!is_unsigned_decimal(word)) return std::nullopt;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    // from_chars leaves value untouched on this error, so the value is set here by direction:
    // "1e99" gives infinity and "1e-99" gives 0.
    if (error == std::errc::result_out_of_range) {
      value = magnitude_above_one(word) ? std::numeric_limits<float>::infinity() : 0.0f;
    } else if (error != std::errc() || end != word.data() + word.size()) {
      return std::nullopt;
    }
  }
  // The sign is applied last, so "-0" gives -0.0f and "-inf" gives negative infinity.
  return negative ? -value : value;
}

}  // namespace

// Empty text, or text that is all White_Space, trims to empty.
std::string_view trim_white_space(std::string_view text) {
  while (std::size_t length = white_space_at(text)) text.remove_prefix(length);
  while (std::size_t length = white_space_before_end(text)) text.remove_suffix(length);
  return text;
}

bool xmp_bool(std::string_view text) { return trim_white_space(text) != "False"; }

Result<std::vector<float>> parse_gainmap_number_list(std::string_view text) {
  std::vector<float> numbers;
  text = trim_white_space(text);
  while (!text.empty()) {
    std::size_t end = 0;
    while (end < text.size() && white_space_at(text.substr(end)) == 0) ++end;
    std::optional<float> number = parse_decimal_float(text.substr(0, end));
    if (!number) return fail(kInvalidJpegGainMapMetadata);
    numbers.push_back(*number);
    text = trim_white_space(text.substr(end));
  }
  return numbers;
}

Result<std::array<float, 3>> parse_gainmap_channel_values(const GainMapProperties& properties,
                                                         std::string_view name, float default_value) {
  auto found = properties.find(name);
  // A property that is present but empty gives no numbers and fails below, unlike an absent one.
  if (found == properties.end()) return std::array<float, 3>{default_value, default_value, default_value};
  std::vector<float> numbers = TRY(parse_gainmap_number_list(found->second));
  if (numbers.size() == 1) return std::array<float, 3>{numbers[0], numbers[0], numbers[0]};
  if (numbers.size() == 3) return std::array<float, 3>{numbers[0], numbers[1], numbers[2]};
  // Two, four or zero values fail.
  return fail(kInvalidJpegGainMapMetadata);
}

Result<float> parse_gainmap_single_value(const GainMapProperties& properties, std::string_view name,
                                         float default_value) {
  std::array<float, 3> values = TRY(parse_gainmap_channel_values(properties, name, default_value));
  // The comparison is exact, so "1 1 1" gives 1 and "1 1 2" fails. A NaN never equals itself, so
  // "nan" fails even when given once.
  if (values[0] != values[1] || values[1] != values[2]) return fail(kInvalidJpegGainMapMetadata);
  return values[0];
}

}  // namespace quib
