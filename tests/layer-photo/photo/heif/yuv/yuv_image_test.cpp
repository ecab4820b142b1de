/*
 * Checks that allocate_yuv_image refuses bad sides and sizes over the byte budget before it
 * allocates, and that it returns zeroed samples.
 */
#include "layer-photo/photo/heif/yuv/yuv_image.h"

#include <gtest/gtest.h>

#include "layer-photo/photo/import_limits.h"

namespace quib::yuv_image_test {
namespace {

TEST(AllocateYuvImage, ChecksSidesAndBudgetBeforeAllocating) {
  const struct {
    std::uint32_t width, height;
    std::uint64_t budget;
    const char* error;
  } cases[] = {
      {131072, 1, 1048576, nullptr},
      {131072, 1, 1048575, kAvifImageOverCodecBudget},
      {131072, 131072, (std::uint64_t{1} << 37) - 1, kAvifImageOverCodecBudget},
      {0, 1, ~std::uint64_t{0}, kDimensionLimitExceeded},
      {1, 131073, ~std::uint64_t{0}, kDimensionLimitExceeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " within " << c.budget);
    const Result<YuvImage> image = allocate_yuv_image(c.width, c.height, c.budget);
    if (c.error) {
      EXPECT_EQ(image.error(), c.error);
      continue;
    }
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
  }
}

TEST(AllocateYuvImage, SamplesStartAtZero) {
  // The budget is exactly 8 bytes per pixel, the same amount the first test shows a picture needs.
  const YuvImage image = allocate_yuv_image(33, 17, 33 * 17 * 8).value();
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (const YuvPixel& pixel : image.row(y))
      ASSERT_TRUE(pixel.y == 0 && pixel.cb == 0 && pixel.cr == 0 && pixel.alpha == 0);
}

}  // namespace
}  // namespace quib::yuv_image_test
