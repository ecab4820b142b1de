/*
 * Turns stored YUV codes into normalised values and rebuilds a pixel's chroma from the subsampled
 * chroma grid. yuv_normalisation picks offsets and scales for a bit depth and range.
 * interpolate_chroma maps a luma position to chroma taps through the header's centre_taps or
 * linear_taps, reads each tap with chroma_sample and blends the four. Chroma lives in the
 * full-resolution pixel array, so each tap's chroma coordinate is turned back into a pixel
 * coordinate before it is read.
 */
#include "layer-photo/photo/heif/yuv/chroma_interpolation.h"

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// The normalised chroma sample (cx, cy): stored at the top-left pixel of its block.
float chroma_sample(const YuvImage& image, ChromaSubsampling subsampling, std::uint32_t cx,
                    std::uint32_t cy, ChromaChannel channel,
                    const YuvNormalisation& normalisation) {
  // With horizontal subsampling, chroma column 3 is read from pixel column 6, the top-left pixel
  // of its block.
  const std::uint32_t x = subsampling.horizontal ? 2 * cx : cx;
  const std::uint32_t y = subsampling.vertical ? 2 * cy : cy;
  const YuvPixel& pixel = image.row(y)[x];
  const std::uint16_t sample = channel == ChromaChannel::Cb ? pixel.cb : pixel.cr;
  return normalise_sample(sample, normalisation.chroma_offset, normalisation.chroma_scale);
}

}  // namespace

YuvNormalisation yuv_normalisation(bool full_range, std::uint8_t bit_depth, bool identity) {
  const auto full_scale = static_cast<float>((1u << bit_depth) - 1);
  // Scales the 8-bit limited-range constants 16, 219 and 224 to the depth: at 10 bits step is 4,
  // giving luma offset 64, luma scale 876 and chroma scale 896.
  const auto step = static_cast<float>(1u << (bit_depth - 8));
  YuvNormalisation normalisation;
  normalisation.luma_offset = full_range ? 0.0f : 16.0f * step;
  normalisation.luma_scale = full_range ? full_scale : 219.0f * step;
  // The mid code (128 at 8 bits, 512 at 10) in either range, so that chroma centres on zero.
  normalisation.chroma_offset = static_cast<float>(1u << (bit_depth - 1));
  normalisation.chroma_scale = full_range ? full_scale : 224.0f * step;
  // With the identity matrix the chroma channels carry colour components, so they are normalised
  // to 0 to 1 like luma.
  if (identity) {
    normalisation.chroma_offset = normalisation.luma_offset;
    normalisation.chroma_scale = normalisation.luma_scale;
  }
  return normalisation;
}

// Left's (0, 0.5) puts the chroma sample halfway down its pair of rows; linear_taps subtracts this
// before halving.
SitingOffset siting_offset(ChromaSamplePosition position) {
  switch (position) {
    case ChromaSamplePosition::Left:
      return {0.0f, 0.5f};
    case ChromaSamplePosition::TopLeft:
      return {0.0f, 0.0f};
    case ChromaSamplePosition::Top:
      return {0.5f, 0.0f};
    case ChromaSamplePosition::BottomLeft:
      return {0.0f, 1.0f};
    case ChromaSamplePosition::Bottom:
      return {0.5f, 1.0f};
    case ChromaSamplePosition::Center:
      break;
  }
  // Reached for Center, which blends through centre_taps instead, and for any value outside the
  // enum.
  invariant_failed("chroma sample position without an offset");
}

float interpolate_chroma(const YuvImage& image, std::uint32_t x, std::uint32_t y,
                         ChromaChannel channel, const YuvNormalisation& normalisation) {
  // Rejects values that are not enumerators before they reach either branch.
  require_invariant(static_cast<std::uint8_t>(image.chroma_sample_position) <= 5,
                    "chroma sample position above 5");
  const ChromaSubsampling subsampling(image.chroma_layout);
  // Rounds up: 5 luma columns with subsampling give 3 chroma columns.
  const std::uint32_t cw = ChromaSubsampling::chroma_extent(image.width, subsampling.horizontal);
  const std::uint32_t ch = ChromaSubsampling::chroma_extent(image.height, subsampling.vertical);
  auto sample = [&](std::uint32_t cx, std::uint32_t cy) {
    return chroma_sample(image, subsampling, cx, cy, channel, normalisation);
  };
  if (image.chroma_sample_position == ChromaSamplePosition::Center) {
    // Without subsampling the four taps are the pixel itself.
    if (!subsampling.horizontal && !subsampling.vertical) return sample(x, y);
    // For 4:2:0 pixel (3, 2): horizontally own 1 and neighbour 2 (clamped to cw − 1); vertically
    // own 1 and neighbour 0.
    const CentreTaps h = centre_taps(x, subsampling.horizontal, cw);
    const CentreTaps v = centre_taps(y, subsampling.vertical, ch);
    return centre_blend(sample(h.own, v.own), sample(h.neighbour, v.own),
                        sample(h.own, v.neighbour), sample(h.neighbour, v.neighbour));
  }
  const SitingOffset offset = siting_offset(image.chroma_sample_position);
  // Left siting in 4:2:0 at y = 3: u = (3 − 0.5) / 2 = 1.25, so rows 1 and 2 with weight 0.25 on
  // row 2.
  const LinearTaps h = linear_taps(x, subsampling.horizontal, cw, offset.x);
  const LinearTaps v = linear_taps(y, subsampling.vertical, ch, offset.y);
  return linear_blend(sample(h.first, v.first), sample(h.second, v.first),
                      sample(h.first, v.second), sample(h.second, v.second), h.fraction,
                      v.fraction);
}

}  // namespace quib
