#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/result.h"
#include "layer-core/color/pixel_descriptor.h"
#include "layer-core/color/sample_format.h"

namespace quib {

// An HDR pixel is linear R, G, B and a straight coverage A in [0, 1], all finite.

// Checks the pixel against the half-float range and packs it as four halves,
// R in bits 0 to 15, G, B, and A in bits 48 to 63.
Result<std::uint64_t> hdr_pixel_to_f16(float r, float g, float b, float a);

// Checks the pixel against a float format's storage range; integer formats are refused.
Status check_hdr_pixel(SampleFormat format, float r, float g, float b, float a);

// Float samples are linear, 16 or 32 bits, and either RGB without alpha or gray or RGB
// with straight alpha.
bool is_valid_float_descriptor(const PixelDescriptor& descriptor);

// Checks every pixel of little-endian float samples laid out by the descriptor.
// Unsigned samples are not checked.
Status check_float_samples(const PixelDescriptor& descriptor, std::span<const std::uint8_t> bytes);

}  // namespace quib
