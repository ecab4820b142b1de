#pragma once

#include <cstdint>
#include <span>

namespace quib {

// Samples wider than 8 bits are stored as byte planes: with n pixels of bpp bytes, byte k
// of pixel p moves to offset n × k + p, so the high and low bytes of wide samples form
// separate runs. Both spans have the same length, a multiple of bpp.
void split_byte_planes(std::span<const std::uint8_t> pixels, std::uint32_t bytes_per_pixel,
                       std::span<std::uint8_t> planes);

// The inverse: byte k of pixel p comes from offset n × k + p.
void unshuffle_tile_bytes(std::span<const std::uint8_t> planes, std::uint32_t bytes_per_pixel,
                          std::span<std::uint8_t> pixels);

}  // namespace quib
