/*
 * Composites animation frames onto an RGBA canvas of 4 bytes per pixel. fill_canvas sets every
 * pixel to one colour, and place_frame writes a frame row by row at its rectangle, copying it or
 * blending each pixel through blend_pixel.
 */
#include "layer-photo/photo/webp/webp_canvas.h"

#include <algorithm>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

std::array<std::uint8_t, 4> pixel_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// Rounds halves up: 7 / 2 gives (7 + 1) / 2 = 4.
std::uint8_t rounded_quotient(std::uint32_t numerator, std::uint32_t denominator) {
  return static_cast<std::uint8_t>((numerator + denominator / 2) / denominator);
}

}  // namespace

void fill_canvas(std::span<std::uint8_t> canvas, const std::array<std::uint8_t, 4>& rgba) {
  // When the size is not a multiple of 4, a trailing partial pixel is left untouched.
  for (std::size_t at = 0; at + kWebpRgbaBytes <= canvas.size(); at += kWebpRgbaBytes) std::ranges::copy(rgba, canvas.begin() + at);
}

std::array<std::uint8_t, 4> blend_pixel(const std::array<std::uint8_t, 4>& source,
                                        const std::array<std::uint8_t, 4>& destination) {
  // Both alphas times 255, so that the arithmetic stays in integers.
  std::uint32_t source_weight = std::uint32_t{source[3]} * 255;
  std::uint32_t destination_weight = std::uint32_t{destination[3]} * (255 - source[3]);
  std::uint32_t alpha_weight = source_weight + destination_weight;
  // When both alphas are 0 there is nothing to divide by, so the result is fully transparent.
  if (alpha_weight == 0) return {0, 0, 0, 0};
  std::array<std::uint8_t, 4> blended;
  // For example, source (255, 0, 0, 128) over (0, 0, 255, 255) gives weights 32640 and 32385,
  // totalling 65025. Red is then 8323200 / 65025 = 128, blue 8258175 / 65025 = 127, and alpha
  // 65025 / 255 = 255. Numerators stay at or below 255 × 65025, within 32 bits.
  for (std::size_t c = 0; c < 3; ++c)
    blended[c] = rounded_quotient(source[c] * source_weight + destination[c] * destination_weight, alpha_weight);
  blended[3] = rounded_quotient(alpha_weight, 255);
  return blended;
}

void place_frame(std::span<std::uint8_t> canvas, std::uint32_t canvas_width, std::span<const std::uint8_t> frame,
                 const WebpFrameRect& rect, bool blend) {
  require_invariant(std::uint64_t{rect.x} + rect.width <= canvas_width &&
                        (std::uint64_t{rect.y} + rect.height) * canvas_width * kWebpRgbaBytes <= canvas.size() &&
                        frame.size() == std::uint64_t{rect.width} * rect.height * kWebpRgbaBytes,
                    "WebP frame outside its canvas");
  std::size_t frame_row = std::size_t{rect.width} * kWebpRgbaBytes;
  for (std::uint32_t y = 0; y < rect.height; ++y) {
    // Frame rows are packed, while canvas rows lie canvas_width pixels apart. With canvas_width
    // 100 and the rectangle at (10, 2), frame row 0 lands at byte (2 × 100 + 10) × 4 = 840.
    std::span<const std::uint8_t> from = frame.subspan(y * frame_row, frame_row);
    std::span<std::uint8_t> to =
        canvas.subspan((std::size_t{rect.y + y} * canvas_width + rect.x) * kWebpRgbaBytes, frame_row);
    if (!blend) {
      std::ranges::copy(from, to.begin());
      continue;
    }
    for (std::size_t at = 0; at < frame_row; at += kWebpRgbaBytes)
      std::ranges::copy(blend_pixel(pixel_at(from, at), pixel_at(to, at)), to.begin() + static_cast<std::ptrdiff_t>(at));
  }
}

}  // namespace quib
