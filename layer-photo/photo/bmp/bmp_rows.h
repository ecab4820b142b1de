#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/bmp/bmp_bit_fields.h"
#include "layer-photo/photo/bmp/bmp_palette.h"

namespace quib {

// Each turns one stored row into out.size() / channels pixels of 8-bit RGB (3 channels)
// or RGBA (4 channels). The stored row holds at least as many pixels.

// Palette indices of 1, 4 or 8 bits, the leftmost pixel in the highest bits.
void unpack_indexed_row(std::span<const std::uint8_t> row, unsigned bit_count, const BmpPalette& palette,
                        std::span<std::uint8_t> out);

// Blue, green, red at 24 bits; blue, green, red and an unused byte at 32 bits.
void unpack_bgr_row(std::span<const std::uint8_t> row, unsigned bit_count, std::span<std::uint8_t> out);

// Little-endian 16- or 32-bit pixel values cut into fields; `channels` is 4 exactly when
// the layout has alpha.
void unpack_field_row(std::span<const std::uint8_t> row, unsigned bit_count, const BmpFieldLayout& layout,
                      std::span<std::uint8_t> out);

}  // namespace quib
