/*
 * Builds a test YuvImage by allocating it with an unlimited budget and filling every pixel from
 * three generator functions, chroma looked up at the pixel's chroma block. The layout, depth and
 * siting are stored on the image, and alpha is set opaque.
 */
#include "tests/layer-photo/photo/heif/yuv/yuv_test_images.h"

#include <stdexcept>

namespace quib::test {

YuvImage yuv_test_image(std::uint32_t width, std::uint32_t height, ChromaLayout layout,
                        std::uint8_t bit_depth, ChromaSamplePosition position,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& luma,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& cb,
                        const std::function<std::uint16_t(std::uint32_t, std::uint32_t)>& cr) {
  Result<YuvImage> allocated = allocate_yuv_image(width, height, ~std::uint64_t{0});
  // An allocation error is thrown with its text, which makes the calling test fail at this point.
  if (!allocated) throw std::runtime_error(allocated.error());
  YuvImage image = std::move(*allocated);
  image.chroma_layout = layout;
  image.bit_depth = bit_depth;
  image.chroma_sample_position = position;
  const bool horizontal = layout == ChromaLayout::Yuv420 || layout == ChromaLayout::Yuv422;
  const bool vertical = layout == ChromaLayout::Yuv420;
  // The largest value at the depth, for example 1023 at 10 bits.
  const auto opaque = static_cast<std::uint16_t>((1u << bit_depth) - 1);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // 4:2:0 halves both coordinates and 4:2:2 only x, so pixel (5, 3) takes chroma (2, 1) in
      // 4:2:0 and (2, 3) in 4:2:2.
      const std::uint32_t cx = horizontal ? x / 2 : x;
      const std::uint32_t cy = vertical ? y / 2 : y;
      const bool monochrome = layout == ChromaLayout::Monochrome;
      // The list is evaluated left to right, so for each pixel in row order luma is called before
      // cb and cr, the order in which a shared random generator is drawn. Monochrome never calls
      // cb or cr.
      image.row(y)[x] = {luma(x, y), monochrome ? std::uint16_t{0} : cb(cx, cy),
                         monochrome ? std::uint16_t{0} : cr(cx, cy), opaque};
    }
  }
  return image;
}

}  // namespace quib::test
