#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "layer-core/json/package_json.h"

namespace quib {

// The compact JSON text of a value: no whitespace, object members in ascending byte
// order of their keys, floats in their shortest round-trip form with a fraction or an
// exponent ("1.0", "0.3", "1e-7"), non-finite floats as null.
std::vector<std::uint8_t> write_package_json(const PackageJson& value);
// The length of that text, computed without building it; saturates at 2^64 - 1.
std::uint64_t package_json_text_length(const PackageJson& value);

// The same writer fed piece by piece, for texts assembled field by field.
void append_package_json(std::vector<std::uint8_t>& out, const PackageJson& value);
// A JSON string: quotation mark and reverse solidus escaped, \b \t \n \f \r for their
// control bytes, \u00xx for the other bytes below 0x20, every other byte unchanged.
void append_json_string(std::vector<std::uint8_t>& out, std::string_view text);

// How a resource label is held: a literal text, or a message key written as {"message": key}.
enum class ResourceLabelForm : std::uint8_t { Literal, MessageKey };
// Length of a resource label's JSON form, saturating.
std::uint64_t resource_label_text_length(ResourceLabelForm form, std::string_view text);

}  // namespace quib
