#pragma once

#include <cstdint>
#include <functional>

#include "layer-photo/photo/heif/yuv/yuv_image.h"

namespace quib::test {

// A `width` × `height` YuvImage of this layout, depth and siting whose Y, Cb and Cr come from
// the functions: luma by pixel, chroma by chroma sample (given to every pixel of its block).
// Alpha is opaque.
YuvImage yuv_test_image(std::uint32_t width, std::uint32_t height, ChromaLayout layout,
                        std::uint8_t bit_depth, ChromaSamplePosition position,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& luma,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& cb,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& cr);

}  // namespace quib::test
