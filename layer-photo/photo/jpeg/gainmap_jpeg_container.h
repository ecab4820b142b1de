#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/gainmap/gain_map_metadata.h"

namespace quib {

inline constexpr char kGainMapWithoutMpf[] = "JPEG gain map has no MPF directory";
inline constexpr char kUnsupportedIsoGainMapVersion[] = "Unsupported ISO gain-map version";
inline constexpr char kMultipleJpegGainMaps[] = "Multiple JPEG gain maps are not supported";
inline constexpr char kMissingJpegGainMap[] = "JPEG gain-map image or metadata is missing";

// The primary image of a gain-map JPEG and its gain map, as views into the file.
struct GainMapJpegContainer {
  // From the file's first byte through the primary image's EOI.
  std::span<const std::uint8_t> primary;
  std::span<const std::uint8_t> gain_map;
  GainMapMetadata metadata;
};

// Finds the gain map through the primary image's MPF index: of the images that follow the
// primary, one by one and without overlap, the one whose ISO 21496-1 segment or hdrgm XMP
// yields metadata. Images without metadata (thumbnails) are passed over.
Result<GainMapJpegContainer> parse_gainmap_jpeg_container(std::span<const std::uint8_t> file);

}  // namespace quib
