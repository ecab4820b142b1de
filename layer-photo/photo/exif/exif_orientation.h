#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/image_resolution.h"

namespace quib {

// What an importer applies or records from a photo's Exif: the physical resolution (unit None
// when there is none) and the orientation, 1 to 8.
struct ExifOrientation {
  ImageResolution resolution;
  std::uint16_t orientation = 1;

  bool operator==(const ExifOrientation&) const = default;
};

inline constexpr char kInvalidExifMetadata[] = "Invalid EXIF metadata";
inline constexpr char kInvalidExifOrientationField[] = "Invalid EXIF orientation field";
inline constexpr char kInvalidExifOrientation[] = "Invalid EXIF orientation";

// Reads the orientation and resolution from IFD0 of an in-memory Exif block (with or without
// the "Exif" prefix). Its errors end the caller's import.
Result<ExifOrientation> read_exif_orientation(std::span<const std::uint8_t> bytes);

// The same from an IFD0 already parsed.
Result<ExifOrientation> exif_orientation_in(const Ifd0Parse& ifd0);

// The resolution an Exif unit (2 inch, 3 centimetre) and the two values give; unit None when
// the unit is another, a value is missing or any number is 0.
ImageResolution exif_resolution(std::uint16_t unit, std::optional<IfdRational> x,
                                std::optional<IfdRational> y);

}  // namespace quib
