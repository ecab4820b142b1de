#pragma once

#include <cstddef>
#include <cstdint>

#include "layer-core/effect_json/effect_json_reader.h"
#include "layer-core/effect_json/json_sink.h"
#include "layer-core/effect_json/shared_text.h"

namespace quib {

// The display name of a category, program, page, parameter, section, choice option or
// preset: a text shown as it stands, or the key of a message that the application
// showing it resolves. Its JSON form is a string, or {"message": key}.
struct ResourceLabel {
  enum class Form : std::uint8_t { Literal, Message };

  Form form = Form::Literal;
  SharedText text;

  friend bool operator==(const ResourceLabel&, const ResourceLabel&) = default;
};

// The longest literal label of programs, pages, parameters, sections and choice options.
inline constexpr std::size_t kEffectLabelLimit = 256;

// A literal of 1 to `literal_limit` bytes, or a message key of 1 to 128 bytes that begins
// with a lowercase ASCII letter and holds only lowercase letters, digits and "-".
bool check_resource_label(const ResourceLabel& label, std::size_t literal_limit);

JsonResult<ResourceLabel> parse_resource_label(EffectJsonReader& reader);
void serialize_resource_label(JsonSink& sink, const ResourceLabel& label);

}  // namespace quib
