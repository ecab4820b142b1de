#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_model/effect_program.h"
#include "layer-core/effect_model/effect_value.h"

namespace quib::testing {

// Keeps the text the writers produce.
class JsonTextSink final : public JsonSink {
 public:
  void append(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

template <typename T>
std::string written(void (*write)(JsonSink&, const T&), const T& value) {
  JsonTextSink sink;
  write(sink, value);
  return sink.text();
}

template <typename T>
std::uint64_t measured(void (*write)(JsonSink&, const T&), const T& value) {
  JsonByteCounter counter;
  write(counter, value);
  return counter.count();
}

inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads a whole text with one of the model's readers.
template <typename T>
Result<T> read_json(std::string_view text, JsonResult<T> (*read)(EffectJsonReader&)) {
  return read_effect_json<T>(bytes_of(text), read);
}

// The error text of a read that must fail (empty when it succeeds).
template <typename T>
std::string read_error(std::string_view text, JsonResult<T> (*read)(EffectJsonReader&)) {
  Result<T> value = read_json(text, read);
  return value ? std::string() : value.error();
}

// A value read from text; a failure is reported and gives a number 0.
EffectValue value_of(std::string_view text);
// The compact text of a value.
std::string text_of(const EffectValue& value);

// Installs the small texture catalogue of the tests, once: "drawing" (number parameters
// tooth 0..1 = 0.35, finish 0..100 = 35, and the count seed 0..16777215 = 1) and "laid"
// (a choice pattern of "lines" or "grid" = 0, a toggle invert = false).
void install_test_texture_catalog();
const EffectProgramRef& test_texture_program(std::string_view id);

// Programs and parameters for the checks, valid as they stand.
EffectProgram adjustment_program(std::vector<EffectParameter> parameters = {});
EffectParameter number_parameter(std::string_view key, float min, float max, float value);
EffectParameter toggle_parameter(std::string_view key, bool value);
EffectParameter choice_parameter(std::string_view key, std::vector<std::string_view> options,
                                 std::uint32_t value);
EffectParameter color_parameter(std::string_view key, RgbColor value);
EffectParameter lut3d_parameter(std::string_view key);
RgbColor srgb(float r, float g, float b, float a = 1);

template <typename T>
SharedArray<T> shared(std::vector<T> items) {
  return SharedArray<T>(std::move(items));
}

// The defaults of a program's parameters.
std::vector<EffectValue> defaults_of(const EffectProgram& program);

}  // namespace quib::testing

namespace quib::testing {

// The column of an error on the last byte of a one-line text; kAtEnd - n is n bytes before.
inline constexpr int kAtEnd = 0;

// A text read by one reader: the value written back, or the error with its position.
struct ReadBackCase {
  std::string (*read_back)(const std::string& text);
  std::string text;
  std::string result;
  // For an error: its column on line 1, or kAtEnd (- n) for the text's last byte (n before it).
  int column = kAtEnd;
};

// The expected outcome of a case, the position added to an error.
std::string expected_outcome(const ReadBackCase& c, bool failed);

// Each case read back, the outcome compared with the expected one.
void expect_read_backs(const std::vector<ReadBackCase>& cases);

// read_back for a reader and a writer.
template <typename T, JsonResult<T> (*Read)(EffectJsonReader&), void (*Write)(JsonSink&, const T&)>
std::string read_back(const std::string& text) {
  Result<T> value = read_json(text, Read);
  return value ? written(Write, *value) : value.error();
}

}  // namespace quib::testing
