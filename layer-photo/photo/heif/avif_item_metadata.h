#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/heif/container/heif_container.h"
#include "layer-photo/photo/exif/exif_data.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

// The most bytes an XMP item may have.
inline constexpr std::uint64_t kMaxXmpItemBytes = 67108864;

// What the items describing an image give the photo.
struct AvifItemMetadata {
  std::optional<ExifData> exif;
  std::optional<std::vector<std::uint8_t>> xmp;
  // Unit None without a complete Exif resolution.
  ImageResolution resolution;
};

// Walks the `cdsc` references to `image_id` in file order: the last Exif item decides the
// Exif block and the resolution, the first readable XMP item is the XMP block. `byte_limit`
// bounds each item read, below the Exif and XMP maxima.
Result<AvifItemMetadata> read_item_metadata(const HeifContainer& container, std::uint32_t image_id,
                                            std::uint64_t byte_limit);

}  // namespace quib
