#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/gainmap/gain_map_metadata.h"

namespace quib {

inline constexpr char kUnsupportedXmpGainMapVersion[] = "Unsupported XMP gain-map version";
inline constexpr char kHdrBaseJpegGainMap[] = "HDR-base JPEG gain maps are not supported";

// Reads the hdrgm properties of an XMP packet, in attribute or element form. None when the
// packet has no Version property. The gain map is always applied in the base colour space.
Result<std::optional<GainMapMetadata>> parse_gainmap_xmp(std::span<const std::uint8_t> packet);

}  // namespace quib
