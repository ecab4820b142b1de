#pragma once

#include <array>
#include <cstdint>

#include "layer-photo/icc/gainmap_color_converters.h"
#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/heif/gainmap/tone_map_selection.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/color_description.h"

namespace quib {

inline constexpr char kInvalidAvifToneMapGeometry[] = "Invalid AVIF tone-map geometry";
inline constexpr char kAvifGainMapGeometry[] = "AVIF gain-map geometry disagrees with its base";
inline constexpr char kAvifGainMapWithAlpha[] = "AVIF gain map must not have auxiliary alpha";
inline constexpr char kAvifGainMapProfileOverBudget[] = "AVIF gain-map profile exceeds the codec budget";
inline constexpr char kAvifGainMapOutsideHdrRange[] = "AVIF gain map reconstructs pixels outside the HDR range";

// A decoded gain map, ready to raise every pixel of its base image.
struct DecodedGainMap {
  YuvImage image;
  YuvConversion conversion;
  GainMapMetadata metadata;
  GainMapColorConverters converters;
};

// Decodes the selection's gain map for the decoded `base` image (of `base_properties`, seen
// in `base_description`) within `budget` bytes.
Result<DecodedGainMap> decode_gainmap_item(const ToneMapSelection& selection, const HeifContainer& container,
                                           const YuvImage& base, const ItemProperties& base_properties,
                                           const ColorDescription& base_description, std::uint64_t budget,
                                           const CancelFlag& cancel);

// The HDR pixel at base position (x, y): linear red, green and blue of the sRGB working
// space, then the straight alpha in 0 to 1. Allocates nothing.
Result<std::array<float, 4>> apply_avif_gainmap(const DecodedGainMap& gain_map, const YuvImage& base,
                                                const YuvConversion& base_conversion, std::uint32_t x,
                                                std::uint32_t y);

}  // namespace quib
