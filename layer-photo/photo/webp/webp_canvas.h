#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quib {

inline constexpr std::size_t kWebpRgbaBytes = 4;

// Where an animation frame lies on its canvas, in pixels.
struct WebpFrameRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const WebpFrameRect&) const = default;
};

// Every pixel of an RGBA canvas set to one colour.
void fill_canvas(std::span<std::uint8_t> canvas, const std::array<std::uint8_t, 4>& rgba);

// One RGBA pixel over another, by the alpha-blending rule of the WebP container: the result's
// alpha is As + Ad (1 - As / 255) and its colour (Cs As + Cd Ad (1 - As / 255)) / alpha, both
// rounded to the nearest integer, halves up; a result without alpha is (0, 0, 0, 0).
std::array<std::uint8_t, 4> blend_pixel(const std::array<std::uint8_t, 4>& source,
                                        const std::array<std::uint8_t, 4>& destination);

// Puts an RGBA frame (rect.width x rect.height pixels) on an RGBA canvas `canvas_width` pixels
// wide at its place, blended over what is there or copied over it. The rectangle must lie on
// the canvas.
void place_frame(std::span<std::uint8_t> canvas, std::uint32_t canvas_width, std::span<const std::uint8_t> frame,
                 const WebpFrameRect& rect, bool blend);

}  // namespace quib
