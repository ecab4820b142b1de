#pragma once

#include <cstdint>
#include <optional>

#include "layer-core/color/pixel_descriptor.h"

namespace quib {

// The byte size of a width × height raster of the descriptor's pixels; none for an
// empty raster, a descriptor that cannot be stored, or a size beyond 64 bits.
std::optional<std::uint64_t> raster_byte_size(const PixelDescriptor& descriptor,
                                              std::uint32_t width, std::uint32_t height);

}  // namespace quib
