#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quib {

// Room for the longest float text: a sign, 17 digits, a point, up to 5 zeros after
// "0." and an exponent.
using JsonFloatText = std::array<char, 40>;

// The shortest digits that read back to the same value at the float's own width, laid
// out as JSON text is written: plain decimals with ".0" for integral values below 1e16,
// "0.000ddd" down to 1e-5, and "d.ddde<exponent>" (no "+", no leading zeros) beyond.
// The value must be finite.
std::string_view format_json_float(double value, JsonFloatText& out);
std::string_view format_json_float(float value, JsonFloatText& out);

// The escape written for one byte of a JSON string, or an empty view when the byte is
// written unchanged: quotation mark and reverse solidus escaped, \b \t \n \f \r for their
// control bytes, \u00xx for the other bytes below 0x20.
std::string_view json_escape_of(std::uint8_t byte, std::array<char, 6>& unicode);

// Writes `text` as a JSON string into a sink with an append(std::string_view) member,
// unescaped runs in one piece each.
template <typename Sink>
void write_json_string(Sink& sink, std::string_view text) {
  sink.append("\"");
  std::size_t run_start = 0;
  std::array<char, 6> unicode;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view escape = json_escape_of(static_cast<std::uint8_t>(text[i]), unicode);
    if (escape.empty()) continue;
    sink.append(text.substr(run_start, i - run_start));
    sink.append(escape);
    run_start = i + 1;
  }
  sink.append(text.substr(run_start));
  sink.append("\"");
}

}  // namespace quib
