/*
 * Samples a gain map at a base-image pixel. It maps the pixel centre into gain-map coordinates on
 * each axis, clamps the result to the edges, and blends the four surrounding gain-map pixels
 * bilinearly. The two entry points share this math and differ only in how a pixel is fetched and
 * scaled: packed bytes over 255, or a source's 16-bit values over 65535.
 */
#include "layer-photo/photo/gainmap/gain_map_sampler.h"

#include <algorithm>
#include <cmath>

namespace quib {
namespace {

using Rgb = std::array<float, 3>;

// One axis of the sampling position: the two neighbouring gain-map columns (or rows) and the
// weight of the second.
struct AxisPosition {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  float weight = 0.0f;
};

AxisPosition axis_position(std::uint32_t base_length, std::uint32_t map_length, std::uint32_t at) {
  // Aligns pixel centres. Example: base 4 and map 2 give −0.25 at 0, clamped to 0, and 0.25 at 1,
  // which is column 0 with weight 0.25.
  double position = double(map_length) * (double(at) + 0.5) / double(base_length) - 0.5;
  position = std::min(std::max(position, 0.0), double(map_length - 1));
  auto first = static_cast<std::uint32_t>(std::floor(position));
  // At the last column the second neighbour is clamped onto the first, so the edge value is held.
  return {first, std::min(first + 1, map_length - 1), static_cast<float>(position - first)};
}

Rgb mix(const Rgb& a, const Rgb& b, float weight) {
  Rgb mixed;
  // Weight 0 gives a and weight 1 gives b.
  for (std::size_t c = 0; c < 3; ++c) mixed[c] = b[c] * weight + a[c] * (1.0f - weight);
  return mixed;
}

// Bilinear sampling over a function giving the gain-map pixel at (column, row) in 0 to 1.
template <typename PixelAt>
Rgb sample_bilinear(PictureSize base, PictureSize map, std::uint32_t x, std::uint32_t y, PixelAt pixel_at) {
  AxisPosition across = axis_position(base.width, map.width, x);
  AxisPosition down = axis_position(base.height, map.height, y);
  Rgb top = mix(pixel_at(across.first, down.first), pixel_at(across.second, down.first), across.weight);
  Rgb bottom = mix(pixel_at(across.first, down.second), pixel_at(across.second, down.second), across.weight);
  return mix(top, bottom, down.weight);
}

}  // namespace

Rgb sample_gain_map_u8(PictureSize base, std::uint32_t x, std::uint32_t y, const Rgb8Picture& gain_map) {
  return sample_bilinear(base, gain_map.size, x, y, [&](std::uint32_t column, std::uint32_t row) {
    std::span<const std::uint8_t> pixel =
        gain_map.samples.subspan((std::size_t{row} * gain_map.size.width + column) * 3, 3);
    return Rgb{pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f};
  });
}

Rgb sample_gain_map_u16(PictureSize base, PictureSize gain_map, std::uint32_t x, std::uint32_t y,
                        const GainMapRgb16Source& samples) {
  return sample_bilinear(base, gain_map, x, y, [&](std::uint32_t column, std::uint32_t row) {
    // The fourth value, the maximum, is not used for the gain.
    std::array<std::uint16_t, 4> pixel = samples.rgb16_at(column, row);
    return Rgb{pixel[0] / 65535.0f, pixel[1] / 65535.0f, pixel[2] / 65535.0f};
  });
}

}  // namespace quib
