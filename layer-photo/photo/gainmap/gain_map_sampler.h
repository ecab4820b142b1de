#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quib {

// The width and height of a picture in pixels.
struct PictureSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// An 8-bit RGB picture: three bytes per pixel, rows top to bottom without padding.
struct Rgb8Picture {
  std::span<const std::uint8_t> samples;
  PictureSize size;
};

// A gain map seen as 16-bit RGB: red, green, blue and the maximum at (x, y), each clamped
// to the picture's range and scaled to 16 bits (its YUV-to-RGB conversion at depth 16).
class GainMapRgb16Source {
 public:
  virtual ~GainMapRgb16Source() = default;
  virtual std::array<std::uint16_t, 4> rgb16_at(std::uint32_t x, std::uint32_t y) const = 0;
};

// The gain at base pixel (x, y): the gain map stretched over the base with bilinear sampling,
// pixel centres aligned, edges held. Red, green and blue in 0 to 1.
std::array<float, 3> sample_gain_map_u8(PictureSize base, std::uint32_t x, std::uint32_t y, const Rgb8Picture& gain_map);
std::array<float, 3> sample_gain_map_u16(PictureSize base, PictureSize gain_map, std::uint32_t x, std::uint32_t y,
                                         const GainMapRgb16Source& samples);

}  // namespace quib
