#pragma once

#include <cstdint>

#include "layer-core/color/sample_format.h"

namespace quib {

// The largest integer code of an unsigned sample format: 255 for U8, 65535 for U16.
// Float formats have none; asking for it stops the process.
std::uint32_t integer_code_maximum(SampleFormat format);

}  // namespace quib
