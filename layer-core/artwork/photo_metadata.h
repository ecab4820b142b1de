#pragma once

#include <optional>

#include "layer-core/raster/raster_content.h"

namespace quib {

// The Exif, XMP and IPTC blocks a photo carries into its document: each optional and
// non-empty, together at most 64 MiB.
struct PhotoMetadata {
  std::optional<ContentRef> exif;
  std::optional<ContentRef> xmp;
  std::optional<ContentRef> iptc;
};

inline constexpr std::uint64_t kPhotoMetadataLimit = 67108864;

}  // namespace quib
