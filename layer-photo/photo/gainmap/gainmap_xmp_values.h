#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidJpegGainMapMetadata[] = "Invalid JPEG gain-map metadata";

// The hdrgm properties of one packet: local name to text.
using GainMapProperties = std::map<std::string, std::string, std::less<>>;

// The text without leading and trailing Unicode White_Space.
std::string_view trim_white_space(std::string_view text);

// An XMP boolean: false only for the trimmed text "False".
bool xmp_bool(std::string_view text);

// The words between runs of Unicode White_Space, each a decimal number (an optional sign,
// digits with an optional point and fraction or a point and fraction, an optional exponent;
// or inf, infinity, nan in any case) rounded to the nearest 32-bit float.
Result<std::vector<float>> parse_gainmap_number_list(std::string_view text);

// The default three times when the property is absent; one value for all three channels, or
// three values for red, green and blue.
Result<std::array<float, 3>> parse_gainmap_channel_values(const GainMapProperties& properties,
                                                         std::string_view name, float default_value);

// A per-channel property whose three values must be equal.
Result<float> parse_gainmap_single_value(const GainMapProperties& properties, std::string_view name,
                                         float default_value);

}  // namespace quib
