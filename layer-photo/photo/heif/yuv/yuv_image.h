#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "layer-photo/photo/heif/yuv/color_code_points.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kAvifImageOverCodecBudget[] = "AVIF image exceeds the codec budget";
inline constexpr char kAvifImageAllocationFailed[] = "AVIF image allocation failed";

// What one pixel of a `YuvImage` costs against the codec budget.
inline constexpr std::uint64_t kYuvImageBytesPerPixel = 8;

enum class ChromaLayout : std::uint32_t { Monochrome = 0, Yuv420 = 1, Yuv422 = 2, Yuv444 = 3 };

// ChromaSampleLocType of ITU-T H.273: where a subsampled chroma sample sits among its luma
// samples.
enum class ChromaSamplePosition : std::uint8_t {
  Left = 0,
  Center = 1,
  TopLeft = 2,
  Top = 3,
  BottomLeft = 4,
  Bottom = 5,
};

// One pixel at full resolution; every pixel of a chroma block carries the block's Cb and Cr.
struct YuvPixel {
  std::uint16_t y = 0;
  std::uint16_t cb = 0;
  std::uint16_t cr = 0;
  std::uint16_t alpha = 0;
};

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

// A decoded HEIF or AVIF picture, whatever its codec.
struct YuvImage {
  std::unique_ptr<YuvPixel[], FreeDeleter> samples;
  ColorCodePoints code_points;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ChromaLayout chroma_layout = ChromaLayout::Yuv444;
  // The colour samples are premultiplied by alpha.
  bool premultiplied = false;
  // 8, 10 or 12.
  std::uint8_t bit_depth = 8;
  ChromaSamplePosition chroma_sample_position = ChromaSamplePosition::Center;

  std::size_t pixel_count() const { return std::size_t{width} * height; }
  std::span<YuvPixel> row(std::uint32_t y) {
    return {samples.get() + std::size_t{y} * width, width};
  }
  std::span<const YuvPixel> row(std::uint32_t y) const {
    return {samples.get() + std::size_t{y} * width, width};
  }
};

// What is left of `budget` once a `width` × `height` image is charged to it, 8 bytes a pixel.
Result<std::uint64_t> budget_after_yuv_image(std::uint32_t width, std::uint32_t height, std::uint64_t budget);

// A `width` × `height` image of zeroed samples within `budget` bytes (8 a pixel); the caller
// fills the samples and the other fields.
Result<YuvImage> allocate_yuv_image(std::uint32_t width, std::uint32_t height,
                                    std::uint64_t budget);

}  // namespace quib
