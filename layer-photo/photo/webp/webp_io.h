#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/exif/exif_data.h"
#include "layer-photo/photo/photo_importer.h"

namespace quib {

inline constexpr char kWebpMetadataOverBudget[] = "WebP metadata chunk exceeds the codec budget";
inline constexpr char kWebpAnimationWithoutFrame[] = "WebP animation contains no frame";

// Decodes a WebP photo (lossy, lossless, extended, or the first frame of an animation on its
// canvas) with its ICC profile, Exif and XMP; the file has more frames when it is animated.
// Takes the input over and closes it on every path.
Result<PhotoImport> import_webp(ImportRequest request);

// The Exif payload's entries; none when the block is refused.
std::optional<ExifData> webp_exif(std::span<const std::uint8_t> payload);

}  // namespace quib
