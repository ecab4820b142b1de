#pragma once

#include <algorithm>
#include <cstdint>

#include "layer-photo/photo/heif/yuv/yuv_image.h"

namespace quib {

// The offsets and scales that bring samples of one bit depth and range into 0 to 1 (luma)
// and −0.5 to 0.5 (chroma). With the identity matrix the chroma samples take the luma's.
struct YuvNormalisation {
  float luma_offset = 0.0f;
  float luma_scale = 1.0f;
  float chroma_offset = 0.0f;
  float chroma_scale = 1.0f;
};

YuvNormalisation yuv_normalisation(bool full_range, std::uint8_t bit_depth, bool identity);

inline float normalise_sample(std::uint16_t sample, float offset, float scale) {
  return (static_cast<float>(sample) - offset) / scale;
}

// Which directions the chroma of a layout is subsampled in.
struct ChromaSubsampling {
  bool horizontal = false;
  bool vertical = false;

  explicit ChromaSubsampling(ChromaLayout layout)
      : horizontal(layout == ChromaLayout::Yuv420 || layout == ChromaLayout::Yuv422),
        vertical(layout == ChromaLayout::Yuv420) {}

  // The chroma samples along an axis of `extent` luma samples.
  static std::uint32_t chroma_extent(std::uint32_t extent, bool subsampled) {
    return subsampled ? extent / 2 + extent % 2 : extent;
  }
};

// The two chroma samples that the centre siting blends along one axis for luma position p:
// its own and the neighbour on the side of p within its pair; the own one twice without
// subsampling.
struct CentreTaps {
  std::uint32_t own = 0;
  std::uint32_t neighbour = 0;
};

inline CentreTaps centre_taps(std::uint32_t p, bool subsampled, std::uint32_t chroma_extent) {
  if (!subsampled) return {p, p};
  const std::uint32_t own = p / 2;
  if (p % 2 == 1) return {own, std::min(own + 1, chroma_extent - 1)};
  return {own, own == 0 ? 0 : own - 1};
}

// 9/16 own, 3/16 each side neighbour, 1/16 the diagonal one, in this order.
inline float centre_blend(float own, float horizontal, float vertical, float diagonal) {
  return 0.5625f * own + 0.1875f * horizontal + 0.1875f * vertical + 0.0625f * diagonal;
}

// The two chroma samples and the weight of the second that the other sitings interpolate
// between along one axis; `offset` is the chroma sample's offset in luma units.
struct LinearTaps {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  float fraction = 0.0f;
};

inline LinearTaps linear_taps(std::uint32_t p, bool subsampled, std::uint32_t chroma_extent,
                              float offset) {
  float u = subsampled ? (static_cast<float>(p) - offset) / 2.0f : static_cast<float>(p);
  u = std::clamp(u, 0.0f, static_cast<float>(chroma_extent - 1));
  const auto first = static_cast<std::uint32_t>(u);
  return {first, std::min(first + 1, chroma_extent - 1), u - static_cast<float>(first)};
}

inline float linear_blend(float s00, float s10, float s01, float s11, float fx, float fy) {
  return (1.0f - fy) * ((1.0f - fx) * s00 + fx * s10) + fy * ((1.0f - fx) * s01 + fx * s11);
}

// The chroma sample's offset in luma units (x, y) of the sitings other than the centre.
struct SitingOffset {
  float x = 0.0f;
  float y = 0.0f;
};

SitingOffset siting_offset(ChromaSamplePosition position);

enum class ChromaChannel { Cb = 1, Cr = 2 };

// The normalised Cb or Cr at luma position (x, y), interpolated for the image's siting.
float interpolate_chroma(const YuvImage& image, std::uint32_t x, std::uint32_t y,
                         ChromaChannel channel, const YuvNormalisation& normalisation);

}  // namespace quib
