#include "layer-core/json/package_json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// Appends text to a growing byte buffer.
class BufferSink {
 public:
  explicit BufferSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

 private:
  std::vector<std::uint8_t>& out_;
};

// Counts the bytes of the text instead of keeping it.
class LengthSink {
 public:
  void append(std::string_view text) {
    length_ = saturating_add<std::uint64_t>(length_, text.size());
  }
  std::uint64_t length() const { return length_; }

 private:
  std::uint64_t length_ = 0;
};

// The shortest digits that read back to a double: value = 0.d1d2...dn x 10^point.
struct ShortestDigits {
  bool negative = false;
  std::array<char, 20> storage{};
  std::size_t count = 0;
  int point = 0;

  std::string_view digits() const { return std::string_view(storage.data(), count); }
};

ShortestDigits shortest_digits(double value) {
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
  result.point = (text[e + 1] == '-' ? -magnitude : magnitude) + 1;
  return result;
}

// Room for the longest float text: a sign, 17 digits, a point, up to 5 zeros after
// "0." and an exponent.
using FloatText = std::array<char, 40>;

// The shortest round-trip digits laid out as the package text writes them: plain
// decimals with ".0" for integral values below 1e16, "0.000ddd" down to 1e-5, and
// "d.ddde<exponent>" (no "+", no leading zeros) beyond.
std::string_view format_finite_float(double value, FloatText& out) {
  ShortestDigits shortest = shortest_digits(value);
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

template <typename Sink>
void write_number(Sink& sink, const JsonNumber& number) {
  std::array<char, 24> integer;
  switch (number.form()) {
    case JsonNumber::Form::Unsigned: {
      auto end =
          std::to_chars(integer.data(), integer.data() + integer.size(), number.as_unsigned());
      sink.append(std::string_view(integer.data(), end.ptr));
      return;
    }
    case JsonNumber::Form::Signed: {
      auto end = std::to_chars(integer.data(), integer.data() + integer.size(), number.as_signed());
      sink.append(std::string_view(integer.data(), end.ptr));
      return;
    }
    case JsonNumber::Form::Float: {
      if (!std::isfinite(number.as_float())) {
        sink.append("null");
        return;
      }
      FloatText text;
      sink.append(format_finite_float(number.as_float(), text));
      return;
    }
  }
}

// The escape of one byte, or an empty view when the byte is copied unchanged.
std::string_view escape_of(std::uint8_t byte, std::array<char, 6>& unicode) {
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
  if (byte >= 0x20) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  unicode = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0x0F]};
  return std::string_view(unicode.data(), unicode.size());
}

template <typename Sink>
void write_string(Sink& sink, std::string_view text) {
  sink.append("\"");
  std::size_t run_start = 0;
  std::array<char, 6> unicode;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view escape = escape_of(static_cast<std::uint8_t>(text[i]), unicode);
    if (escape.empty()) continue;
    sink.append(text.substr(run_start, i - run_start));
    sink.append(escape);
    run_start = i + 1;
  }
  sink.append(text.substr(run_start));
  sink.append("\"");
}

template <typename Sink>
void write_value(Sink& sink, const PackageJson& value) {
  switch (value.kind()) {
    case PackageJson::Kind::Null:
      sink.append("null");
      return;
    case PackageJson::Kind::Bool:
      sink.append(*value.if_bool() ? "true" : "false");
      return;
    case PackageJson::Kind::Number:
      write_number(sink, *value.if_number());
      return;
    case PackageJson::Kind::String:
      write_string(sink, *value.if_string());
      return;
    case PackageJson::Kind::Array: {
      sink.append("[");
      const char* separator = "";
      for (const PackageJson& element : *value.if_array()) {
        sink.append(separator);
        write_value(sink, element);
        separator = ",";
      }
      sink.append("]");
      return;
    }
    case PackageJson::Kind::Object: {
      sink.append("{");
      const char* separator = "";
      for (const auto& [key, member] : *value.if_object()) {
        sink.append(separator);
        write_string(sink, key);
        sink.append(":");
        write_value(sink, member);
        separator = ",";
      }
      sink.append("}");
      return;
    }
  }
}

}  // namespace

std::vector<std::uint8_t> write_package_json(const PackageJson& value) {
  std::vector<std::uint8_t> out;
  out.reserve(128);
  append_package_json(out, value);
  return out;
}

std::uint64_t package_json_text_length(const PackageJson& value) {
  LengthSink sink;
  write_value(sink, value);
  return sink.length();
}

void append_package_json(std::vector<std::uint8_t>& out, const PackageJson& value) {
  BufferSink sink(out);
  write_value(sink, value);
}

void append_json_string(std::vector<std::uint8_t>& out, std::string_view text) {
  BufferSink sink(out);
  write_string(sink, text);
}

std::uint64_t resource_label_text_length(ResourceLabelForm form, std::string_view text) {
  LengthSink sink;
  if (form == ResourceLabelForm::MessageKey) sink.append("{\"message\":");
  write_string(sink, text);
  if (form == ResourceLabelForm::MessageKey) sink.append("}");
  return sink.length();
}

}  // namespace quib
