/*
 * Charges YUV images to a byte budget and allocates their zeroed sample arrays. allocate_yuv_image
 * runs the budget check first, so an image whose sides or size fail it is never allocated.
 */
#include "layer-photo/photo/heif/yuv/yuv_image.h"

#include "layer-photo/photo/import_limits.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/platform/memory_pages.h"

namespace quib {

Result<std::uint64_t> budget_after_yuv_image(std::uint32_t width, std::uint32_t height, std::uint64_t budget) {
  // Sides are bounded before any multiplication.
  TRY(check_sides_within(width, height, kMaxSourceSide));
  // size_mul fails instead of wrapping; 4000 × 3000 costs 96,000,000 bytes.
  const std::uint64_t bytes = TRY(size_mul(kYuvImageBytesPerPixel, width, height));
  if (bytes > budget) return fail(kAvifImageOverCodecBudget);
  return budget - bytes;
}

Result<YuvImage> allocate_yuv_image(std::uint32_t width, std::uint32_t height,
                                    std::uint64_t budget) {
  TRY(budget_after_yuv_image(width, height, budget));
  // The budget check above has already accepted this product.
  const std::uint64_t bytes = kYuvImageBytesPerPixel * width * std::uint64_t{height};
  YuvImage image;
  image.width = width;
  image.height = height;
  // Fresh zeroed pages from calloc cost nothing until the decoder writes them; huge pages
  // make that first write cheaper.
  image.samples.reset(static_cast<YuvPixel*>(std::calloc(image.pixel_count(), sizeof(YuvPixel))));
  // The remaining budget from the check is not passed on; callers needing it call
  // budget_after_yuv_image themselves.
  if (!image.samples) return fail(kAvifImageAllocationFailed);
  advise_huge_pages(image.samples.get(), bytes);
  return image;
}

}  // namespace quib
