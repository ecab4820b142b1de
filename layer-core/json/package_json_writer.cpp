/*
 * Serializes PackageJson values as compact JSON through one recursive writer templated on a sink:
 * BufferSink appends bytes to a vector, LengthSink only sums their count. Because lengths and
 * texts come from the same write_value, a length computed ahead matches the bytes later appended.
 * Object members come out in the map's ascending key order, and strings go through
 * write_json_string.
 */
#include "layer-core/json/package_json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "layer-core/base/checked_math.h"
#include "layer-core/json/json_text.h"

namespace quib {
namespace {

// Appends text to a growing byte buffer.
class BufferSink {
 public:
  explicit BufferSink(std::vector<std::uint8_t>& out) : out_(out) {}
  void append(std::string_view text) { out_.insert(out_.end(), text.begin(), text.end()); }

 private:
  // Held by reference; the vector must outlive the sink.
  std::vector<std::uint8_t>& out_;
};

// Counts the bytes of the text instead of keeping it.
class LengthSink {
 public:
  void append(std::string_view text) {
    // Saturates at 2^64 - 1 instead of wrapping.
    length_ = saturating_add<std::uint64_t>(length_, text.size());
  }
  std::uint64_t length() const { return length_; }

 private:
  std::uint64_t length_ = 0;
};

template <typename Sink>
void write_number(Sink& sink, const JsonNumber& number) {
  // 24 bytes hold the longest 64-bit integer text: 20 digits unsigned, or a sign and 19 digits.
  std::array<char, 24> integer;
  switch (number.form()) {
    case JsonNumber::Form::Unsigned: {
      auto end =
          std::to_chars(integer.data(), integer.data() + integer.size(), number.as_unsigned());
      // The buffer fits every value, so the error code of to_chars is not checked.
      sink.append(std::string_view(integer.data(), end.ptr));
      return;
    }
    case JsonNumber::Form::Signed: {
      auto end = std::to_chars(integer.data(), integer.data() + integer.size(), number.as_signed());
      sink.append(std::string_view(integer.data(), end.ptr));
      return;
    }
    case JsonNumber::Form::Float: {
      // format_json_float requires a finite value, so infinities and NaN are written as null.
      if (!std::isfinite(number.as_float())) {
        sink.append("null");
        return;
      }
      JsonFloatText text;
      sink.append(format_json_float(number.as_float(), text));
      return;
    }
  }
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
      write_json_string(sink, *value.if_string());
      return;
    case PackageJson::Kind::Array: {
      sink.append("[");
      // The separator starts empty so the first element gets no comma: "[1,2]", not "[,1,2]".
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
        write_json_string(sink, key);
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
  // Room for small texts up front; the vector grows as needed.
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
  write_json_string(sink, text);
}

std::uint64_t resource_label_text_length(ResourceLabelForm form, std::string_view text) {
  LengthSink sink;
  // The wrapper adds 12 bytes to the string's JSON form: text "ab" gives 4 + 12 = 16.
  if (form == ResourceLabelForm::MessageKey) sink.append("{\"message\":");
  write_json_string(sink, text);
  if (form == ResourceLabelForm::MessageKey) sink.append("}");
  return sink.length();
}

}  // namespace quib
