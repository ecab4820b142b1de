/*
 * Formats floats for JSON from the shortest round-trip digits that std::to_chars gives, and maps
 * single bytes to JSON string escapes. shortest_digits splits the scientific text into a sign, a
 * digit string and a decimal point position. lay_out_digits then picks a whole-number, fractional,
 * leading-zero or exponent layout from that position. json_escape_of returns an empty view for
 * bytes that are written as they stand.
 */
#include "layer-core/json/json_text.h"

#include <charconv>

namespace quib {
namespace {

// The shortest digits that read back to the value: value = 0.d1d2...dn x 10^point.
struct ShortestDigits {
  bool negative = false;
  std::array<char, 20> storage{};
  std::size_t count = 0;
  int point = 0;

  std::string_view digits() const { return std::string_view(storage.data(), count); }
};

// Scientific to_chars with no precision gives the shortest form that reads back exactly. For
// example 123.45 gives "1.2345e+02", which becomes digits "12345" with point 3.
template <typename Float>
ShortestDigits shortest_digits(Float value) {
  std::array<char, 32> scientific;
  auto written = std::to_chars(scientific.data(), scientific.data() + scientific.size(), value,
                               std::chars_format::scientific);
  std::string_view text(scientific.data(), written.ptr);  // "-d.ddde-xx"
  ShortestDigits result;
  result.negative = text.front() == '-';
  if (result.negative) text.remove_prefix(1);
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') result.storage[result.count++] = c;
  std::string_view exponent = text.substr(e + 2);
  int magnitude = 0;
  std::from_chars(exponent.data(), exponent.data() + exponent.size(), magnitude);
  // The exponent is one less than `point`, because the digits are read as 0.d1d2... rather than
  // d1.d2...
  result.point = (text[e + 1] == '-' ? -magnitude : magnitude) + 1;
  return result;
}

std::string_view lay_out_digits(const ShortestDigits& shortest, JsonFloatText& out) {
  std::string_view digits = shortest.digits();
  int count = static_cast<int>(digits.size());
  int point = shortest.point;
  std::size_t length = 0;
  auto put = [&](std::string_view piece) {
    piece.copy(out.data() + length, piece.size());
    length += piece.size();
  };
  auto put_zeros = [&](int zeros) {
    for (int i = 0; i < zeros; ++i) out[length++] = '0';
  };
  if (shortest.negative) put("-");
  // Whole numbers up to 16 digits get trailing zeros and ".0": digits "15" with point 3 give
  // "150.0".
  if (point >= count && point <= 16) {
    put(digits);
    put_zeros(point - count);
    put(".0");
  } else if (point > 0 && point <= 16) {
    put(digits.substr(0, point));
    put(".");
    put(digits.substr(point));
  } else if (point > -5 && point <= 0) {
    put("0.");
    put_zeros(-point);
    put(digits);
  } else {
    put(digits.substr(0, 1));
    if (count > 1) {
      put(".");
      put(digits.substr(1));
    }
    put("e");
    auto end = std::to_chars(out.data() + length, out.data() + out.size(), point - 1);
    length = static_cast<std::size_t>(end.ptr - out.data());
  }
  return std::string_view(out.data(), length);
}

}  // namespace

std::string_view format_json_float(double value, JsonFloatText& out) {
  return lay_out_digits(shortest_digits(value), out);
}

std::string_view format_json_float(float value, JsonFloatText& out) {
  return lay_out_digits(shortest_digits(value), out);
}

std::string_view json_escape_of(std::uint8_t byte, std::array<char, 6>& unicode) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      break;
  }
  // The empty view means no escape is needed, and bytes from 0x80 pass through unchanged.
  if (byte >= 0x20) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  unicode = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
  return std::string_view(unicode.data(), unicode.size());
}

}  // namespace quib
