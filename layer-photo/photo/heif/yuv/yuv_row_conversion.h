#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"

namespace quib {

// The RGB of `out.size()` pixels of row y from column `x_begin` on, at output depth d: each
// exactly what `yuv_sample_to_rgb` gives for it. Allocates nothing; the conversion's hot loop.
void yuv_row_to_rgb(const YuvConversion& conversion, const YuvImage& image, std::uint32_t y,
                    std::uint32_t x_begin, std::uint8_t output_depth, std::span<RgbSamples> out);

}  // namespace quib
