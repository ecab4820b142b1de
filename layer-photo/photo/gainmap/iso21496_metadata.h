#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/gainmap/gain_map_metadata.h"

namespace quib {

inline constexpr char kHdrBaseGainMap[] = "HDR-base gain maps are not supported";

// Reads binary ISO 21496-1 gain-map metadata (the bytes after its container's identifier).
// None when its minimum_version is not 0, an unsupported version the caller reports in
// its own words. Common denominators are accepted only when allowed.
Result<std::optional<GainMapMetadata>> parse_iso21496_metadata(std::span<const std::uint8_t> bytes,
                                                               bool allow_common_denominator);

}  // namespace quib
