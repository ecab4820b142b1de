#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tests/support/byte_builders.h"

namespace quib::test {

// The fields of a DIB information header of any size, for cases no fixture shows.
struct BmpHeaderSpec {
  std::uint32_t size = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = 0;
  std::int32_t x_pixels_per_metre = 0;
  std::int32_t y_pixels_per_metre = 0;
  std::uint32_t colors_used = 0;
  std::array<std::uint32_t, 4> masks{};
  std::uint32_t color_space_type = 0;
  std::uint32_t profile_offset = 0;
  std::uint32_t profile_size = 0;
};

Bytes bmp_info_header(const BmpHeaderSpec& spec);

// "BM", the file size, the pixel offset (by default right after the headers and
// `before_pixels`), the information header, `before_pixels` (masks, palette) and the pixels.
Bytes bmp_file(const BmpHeaderSpec& spec, const Bytes& before_pixels, const Bytes& pixels,
               std::optional<std::uint32_t> pixel_offset = std::nullopt);

}  // namespace quib::test
