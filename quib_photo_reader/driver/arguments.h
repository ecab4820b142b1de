#pragma once

#include <span>
#include <string_view>

#include "layer-photo/photo/photo_decoder_arguments.h"
#include "layer-core/base/result.h"

namespace quib {

// Exactly three decimal arguments after the program name; the third within 32 bits.
Result<PhotoDecoderArguments> parse_arguments(std::span<const std::string_view> arguments);

// An optional "+" and one or more decimal digits, within 64 bits.
Result<std::uint64_t> parse_u64_argument(std::string_view text);

}  // namespace quib
