#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quib {

// Where the effect model's writers put their compact JSON text, piece by piece.
class JsonSink {
 public:
  virtual void append(std::string_view text) = 0;

 protected:
  ~JsonSink() = default;
};

// Counts the bytes of the text instead of keeping it; the count stops at 2^64 - 1.
class JsonByteCounter final : public JsonSink {
 public:
  void append(std::string_view text) override;
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// The pieces every writer is made of.
void write_json_text(JsonSink& sink, std::string_view text);
// Shortest round-trip text at the float's width; null when not finite.
void write_json_number(JsonSink& sink, float value);
void write_json_number(JsonSink& sink, double value);
void write_json_number(JsonSink& sink, std::uint32_t value);
void write_json_bool(JsonSink& sink, bool value);
// "[a,b,c]" of numbers.
void write_json_numbers(JsonSink& sink, std::span<const float> values);

// Writes a compact object member by member: "{", then `"key":` before each value, "}".
class JsonObjectWriter {
 public:
  explicit JsonObjectWriter(JsonSink& sink) : sink_(sink) { sink_.append("{"); }
  ~JsonObjectWriter() { sink_.append("}"); }
  JsonObjectWriter(const JsonObjectWriter&) = delete;
  JsonObjectWriter& operator=(const JsonObjectWriter&) = delete;

  // Writes the key; the caller writes the value next.
  JsonSink& key(std::string_view name);

 private:
  JsonSink& sink_;
  bool first_ = true;
};

// Writes a list: "[", the elements separated by ",", "]".
template <typename Range, typename WriteElement>
void write_json_list(JsonSink& sink, const Range& items, WriteElement write_element) {
  sink.append("[");
  bool first = true;
  for (const auto& item : items) {
    if (!first) sink.append(",");
    first = false;
    write_element(sink, item);
  }
  sink.append("]");
}

}  // namespace quib
