/*
 * Writes the scalar pieces of compact JSON (text, numbers, booleans, number lists, object keys)
 * into a JsonSink, and counts the bytes when the sink is a JsonByteCounter.
 */
#include "layer-core/effect_json/json_sink.h"

#include <charconv>
#include <cmath>

#include "layer-core/base/checked_math.h"
#include "layer-core/json/json_text.h"

namespace quib {
namespace {

template <typename Float>
void write_float(JsonSink& sink, Float value) {
  // NaN and infinities have no JSON form, so they are written as null.
  if (!std::isfinite(value)) {
    sink.append("null");
    return;
  }
  JsonFloatText text;
  sink.append(format_json_float(value, text));
}

}  // namespace

void JsonByteCounter::append(std::string_view text) {
  // Saturating rather than wrapping, so very large output reports the maximum count instead of a
  // small one.
  count_ = saturating_add<std::uint64_t>(count_, text.size());
}

void write_json_text(JsonSink& sink, std::string_view text) { write_json_string(sink, text); }

void write_json_number(JsonSink& sink, float value) { write_float(sink, value); }

void write_json_number(JsonSink& sink, double value) { write_float(sink, value); }

void write_json_number(JsonSink& sink, std::uint32_t value) {
  // Ten digits hold the largest uint32 (4294967295), so to_chars always has room here.
  std::array<char, 10> digits;
  auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  sink.append(std::string_view(digits.data(), end.ptr));
}

void write_json_bool(JsonSink& sink, bool value) { sink.append(value ? "true" : "false"); }

void write_json_numbers(JsonSink& sink, std::span<const float> values) {
  write_json_list(sink, values, [](JsonSink& out, float value) { write_json_number(out, value); });
}

JsonSink& JsonObjectWriter::key(std::string_view name) {
  // The comma goes before every key but the first, so the object never gets a trailing comma.
  if (!first_) sink_.append(",");
  first_ = false;
  write_json_text(sink_, name);
  sink_.append(":");
  return sink_;
}

}  // namespace quib
