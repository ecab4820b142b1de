/*
 * Decodes an AVIF gain map and applies it to the base image one pixel at a time.
 * `decode_gainmap_item` checks the tone-map and gain-map items' geometry against the base and
 * refuses a gain map with its own alpha. It charges the tone map's ICC profile against the budget,
 * builds converters between the base's colour space and the gain map's space, and decodes the gain
 * map with the budget that is left. `apply_avif_gainmap` uses that result for each pixel: it
 * samples base and gain map, applies the gain in the gain map's space and converts back.
 */
#include "layer-photo/photo/heif/gainmap/avif_gainmap.h"

#include <algorithm>
#include <cmath>

#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/photo/heif/items/alpha_item.h"
#include "layer-photo/photo/heif/items/item_decoding.h"
#include "layer-photo/photo/heif/yuv/avif_color_profile.h"
#include "layer-photo/photo/gainmap/gain_map_sampler.h"

namespace quib {
namespace {

// The largest finite half-precision float; any result beyond it is refused.
constexpr float kLargestHalf = 65504.0f;
constexpr std::uint16_t kUnspecifiedPrimaries = 2;
constexpr std::uint16_t kSrgbTransfer = 13;

// The gain map's RGB at 16 bits, as the sampler reads it.
class YuvGainMapSource final : public GainMapRgb16Source {
 public:
  explicit YuvGainMapSource(const DecodedGainMap& gain_map) : gain_map_(gain_map) {}
  std::array<std::uint16_t, 4> rgb16_at(std::uint32_t x, std::uint32_t y) const override {
    return yuv_sample_to_rgb(gain_map_.conversion, gain_map_.image, x, y, 16);
  }

 private:
  const DecodedGainMap& gain_map_;
};

// A property set counts as transformed when its transformations differ from those of an empty
// `ItemProperties`.
bool has_transformation(const ItemProperties& properties) {
  return !same_transformations(properties, ItemProperties{});
}

// The tone-map item must declare the base's exact size and carry no transformation, and the gain
// map must carry the same transformations as the base. A gain map whose size differs from the tone
// map's must also carry none: a 1000x750 gain map with the same rotation as a rotated 4000x3000
// base fails.
Status check_geometry(const ItemProperties& tone_map, const ItemProperties& gain_map, const YuvImage& base,
                      const ItemProperties& base_properties) {
  const std::optional<SpatialExtent>& extent = tone_map.spatial_extent;
  if (!extent || extent->width != base.width || extent->height != base.height || has_transformation(tone_map)) {
    return fail(kInvalidAvifToneMapGeometry);
  }
  if (!same_transformations(gain_map, base_properties)) return fail(kAvifGainMapGeometry);
  const std::optional<SpatialExtent>& gain_extent = gain_map.spatial_extent;
  const bool same_size = gain_extent && gain_extent->width == extent->width && gain_extent->height == extent->height;
  if (!same_size && has_transformation(gain_map)) return fail(kAvifGainMapGeometry);
  return {};
}

ProfileSource profile_source_of(const AvifColorSpace& space) {
  if (space.icc_profile) return *space.icc_profile;
  return space.working_space;
}

// The space the gain map is applied in, unless the metadata keeps the base image's.
Result<std::optional<ProfileSource>> alternate_space(const GainMapMetadata& metadata, const ItemProperties& tone_map,
                                                     const YuvImage& base) {
  if (metadata.use_base_color_space) return std::nullopt;
  // The tone map's own colour description is preferred over the base's; unspecified primaries fall
  // back to the base's, and the transfer is always set to sRGB.
  ColorCodePoints code_points = tone_map.nclx.value_or(base.code_points);
  if (code_points.colour_primaries == kUnspecifiedPrimaries) code_points.colour_primaries = base.code_points.colour_primaries;
  code_points.transfer_characteristics = kSrgbTransfer;
  return profile_source_of(TRY(avif_color_profile(code_points, tone_map.icc_profile)));
}

}  // namespace

Result<DecodedGainMap> decode_gainmap_item(const ToneMapSelection& selection, const HeifContainer& container,
                                           const YuvImage& base, const ItemProperties& base_properties,
                                           const ColorDescription& base_description, std::uint64_t budget,
                                           const CancelFlag& cancel) {
  const ItemProperties tone_map = TRY(item_properties(container, selection.tone_map_item));
  const ItemProperties gain_map = TRY(item_properties(container, selection.gain_map_item));
  TRY(check_geometry(tone_map, gain_map, base, base_properties));
  if (TRY(find_alpha_item(container, selection.gain_map_item))) return fail(kAvifGainMapWithAlpha);
  const std::uint64_t profile_length = tone_map.icc_profile ? tone_map.icc_profile->size() : 0;
  // The profile length is checked here and subtracted for the decode, so the subtraction cannot
  // underflow: a budget of 1,000,000 with a 3,000-byte profile leaves 997,000.
  if (profile_length > budget) return fail(kAvifGainMapProfileOverBudget);
  const std::optional<ProfileSource> alternate = TRY(alternate_space(selection.metadata, tone_map, base));
  GainMapColorConverters converters = TRY(gainmap_color_converters(profile_source(base_description), alternate));
  DerivationChain chain;
  YuvImage image = TRY(decode_item(container, selection.gain_map_item, std::nullopt, false, chain,
                                   budget - profile_length, cancel));
  const YuvConversion conversion = TRY(yuv_matrix_coefficients(image.code_points, image.chroma_layout));
  return DecodedGainMap{.image = std::move(image),
                        .conversion = conversion,
                        .metadata = selection.metadata,
                        .converters = std::move(converters)};
}

Result<std::array<float, 4>> apply_avif_gainmap(const DecodedGainMap& gain_map, const YuvImage& base,
                                                const YuvConversion& base_conversion, std::uint32_t x,
                                                std::uint32_t y) {
  const RgbSamples samples = yuv_sample_to_rgb(base_conversion, base, x, y, 16);
  // Dividing by 65535 maps the 16-bit samples to 0..1.
  Rgb32 color = {samples[0] / 65535.0f, samples[1] / 65535.0f, samples[2] / 65535.0f};
  // Alpha is scaled by the base's own bit depth: at 10 bits, 1023 gives 1.0.
  const float alpha = static_cast<float>(base.row(y)[x].alpha) / static_cast<float>((1u << base.bit_depth) - 1);
  if (base.premultiplied) {
    // Premultiplied colour is divided back by alpha and capped at 1; a fully transparent pixel
    // becomes black instead of dividing by zero.
    for (float& c : color) c = alpha == 0.0f ? 0.0f : std::min(c / alpha, 1.0f);
  }
  // Both image sizes are passed so the sampler can place base pixel (x, y) on a gain map of
  // another size.
  const std::array<float, 3> gain =
      sample_gain_map_u16({base.width, base.height}, {gain_map.image.width, gain_map.image.height}, x, y,
                          YuvGainMapSource(gain_map));
  const Rgb32 linear = to_gainmap_space(gain_map.converters, color);
  const GainMapMetadata& m = gain_map.metadata;
  Rgb32 raised{};
  for (std::size_t c = 0; c < 3; ++c) {
    // Per channel, the clamped gain is raised to 1/gamma, mapped linearly between gain_map_min and
    // gain_map_max as a log2 gain, and applied as a power of two between the two offsets. Example:
    // gain 1, gamma 1, min 0 and max 2 give log_gain 2 and a factor of 4, so 0.25 with zero
    // offsets becomes 1.0.
    const float g = std::pow(std::clamp(gain[c], 0.0f, 1.0f), 1.0f / m.gamma[c]);
    const float log_gain = m.gain_map_min[c] + g * (m.gain_map_max[c] - m.gain_map_min[c]);
    raised[c] = (linear[c] + m.base_offset[c]) * std::exp2(log_gain) - m.alternate_offset[c];
  }
  const Rgb32 out = from_gainmap_space(gain_map.converters, raised);
  for (const float c : out) {
    // Non-finite or out-of-range results fail the pixel instead of being clamped.
    if (!std::isfinite(c) || std::fabs(c) > kLargestHalf) return fail(kAvifGainMapOutsideHdrRange);
  }
  // Alpha is returned straight, not premultiplied, beside the converted colour.
  return std::array<float, 4>{out[0], out[1], out[2], alpha};
}

}  // namespace quib
