/*
 * Reconstructs one row of a gain-map JPEG. Each packed 8-bit base pixel is scaled to 0..1, taken
 * into the gain-map application space by the converters, and raised by its gain-map sample through
 * raise_by_gain. The pixel is then taken back out twice, once raised and once as it was. A
 * non-finite or over-range component in either result fails the row.
 */
#include "layer-photo/photo/gainmap/jpeg_gainmap_rows.h"

#include <algorithm>
#include <cmath>

#include "layer-core/base/invariant.h"
#include "layer-core/color/half_float.h"

namespace quib {
namespace {

bool within_half_range(const Rgb32& rgb) {
  for (float value : rgb)
    if (!std::isfinite(value) || std::fabs(value) > kHalfFloatMax) return false;
  return true;
}

// The base value in the application space raised by the gain sample, channel by channel.
Rgb32 raise_by_gain(const GainMapMetadata& m, const Rgb32& linear, const std::array<float, 3>& gain) {
  Rgb32 raised;
  for (std::size_t c = 0; c < 3; ++c) {
    // The sample is clamped to 0..1 before the gamma. Example: sample 1, gamma 1, min 0 and max 2
    // give log2 gain 2, so the pixel becomes (linear + base_offset) * 4 - alternate_offset.
    float sample = std::min(std::max(gain[c], 0.0f), 1.0f);
    float weight = std::pow(sample, 1.0f / m.gamma[c]);
    float log2_gain = weight * (m.gain_map_max[c] - m.gain_map_min[c]) + m.gain_map_min[c];
    raised[c] = std::exp2(log2_gain) * (linear[c] + m.base_offset[c]) - m.alternate_offset[c];
  }
  return raised;
}

}  // namespace

Status apply_jpeg_gainmap_row(const DecodedGainMapJpeg& decoded, std::uint32_t y, std::span<RgbaFloat> hdr_row,
                              std::span<RgbaFloat> sdr_row) {
  PictureSize base = decoded.base.size;
  require_invariant(hdr_row.size() == base.width && sdr_row.size() == base.width, "gain-map rows of the wrong width");
  Rgb8Picture gain_map = decoded.gain_map.picture();
  std::span<const std::uint8_t> base_row =
      std::span<const std::uint8_t>(decoded.base.samples).subspan(std::size_t{y} * base.width * 3, std::size_t{base.width} * 3);
  for (std::uint32_t x = 0; x < base.width; ++x) {
    // The gain map is sampled at base-pixel coordinates, since the map may be smaller than the
    // base.
    std::array<float, 3> gain = sample_gain_map_u8(base, x, y, gain_map);
    Rgb32 encoded{base_row[3 * x] / 255.0f, base_row[3 * x + 1] / 255.0f, base_row[3 * x + 2] / 255.0f};
    Rgb32 linear = to_gainmap_space(decoded.converters, encoded);
    Rgb32 hdr = from_gainmap_space(decoded.converters, raise_by_gain(decoded.metadata, linear, gain));
    Rgb32 sdr = from_gainmap_space(decoded.converters, linear);
    if (!within_half_range(hdr) || !within_half_range(sdr)) return fail(kReconstructedOverHalfRange);
    hdr_row[x] = {hdr[0], hdr[1], hdr[2], 1.0f};
    sdr_row[x] = {sdr[0], sdr[1], sdr[2], 1.0f};
  }
  return {};
}

}  // namespace quib
