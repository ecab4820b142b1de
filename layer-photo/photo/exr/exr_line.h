#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/result.h"
#include "layer-core/raster/channel_layout.h"

namespace quib {

inline constexpr char kExrZeroAlphaEmission[] =
    "OpenEXR zero-alpha emission cannot be represented by straight-alpha layers";

// The float of channel c at column x of a decoded line (channels in name order, each
// `width` floats).
float exr_channel_sample(std::span<const std::uint8_t> line, std::uint32_t width, std::uint32_t x, unsigned c);

// Turns one decoded line of B, G, R (Rgb) or A, B, G, R (Rgba) channels into a source row
// of R, G, B (and A) 32-bit floats: premultiplied colour becomes straight (zero coverage
// must carry no colour), and is scaled so that `white_luminance` maps onto 203 cd/m².
// Every pixel is checked as an HDR pixel before and after.
Status convert_exr_line(std::span<const std::uint8_t> line, std::uint32_t width, ChannelLayout layout,
                        float white_luminance, std::span<std::uint8_t> row);

}  // namespace quib
