#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "layer-core/artwork/photo_metadata.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

inline constexpr char kConflictingJpegOrientations[] = "Conflicting JPEG EXIF orientations";
inline constexpr char kConflictingJpegResolutions[] = "Conflicting JPEG EXIF resolutions";
inline constexpr char kIncompleteJpegAdobeMarker[] = "Incomplete JPEG Adobe marker";
inline constexpr char kConflictingJpegAdobeTransforms[] = "Conflicting JPEG Adobe transforms";
inline constexpr char kMultiPictureJpeg[] =
    "Multiple-picture JPEG is not supported. Export the intended image as a separate SDR PNG, JPEG or TIFF.";

// What the application segments of one JPEG image give before it is decoded.
struct JpegMetadata {
  // Joined from its APP2 chunks, not parsed.
  std::optional<std::vector<std::uint8_t>> icc_profile;
  PhotoMetadata metadata;
  // Present once an Exif segment was read (1 when it names none).
  std::optional<std::uint16_t> orientation;
  // The Exif resolution, else the JFIF density; unit None when neither.
  ImageResolution resolution;
  // The colour transform of the Adobe APP14 segment, as found.
  std::optional<std::uint8_t> adobe_transform;
  // An APP1 segment other than Exif names a gain-map namespace, or an APP2 segment starts
  // with the ISO 21496-1 identifier.
  bool gain_map_sign = false;
};

// Reads the application segments of one JPEG image (up to its first EOI).
Result<JpegMetadata> extract_jpeg_metadata(std::span<const std::uint8_t> image);

}  // namespace quib
