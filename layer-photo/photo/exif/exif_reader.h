#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "layer-photo/photo/exif/exif_data.h"
#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/ifd/ifd_reader.h"
#include "layer-core/base/result.h"
#include "layer-core/io/buffered_reader.h"

namespace quib {

// The most bytes one Exif read takes from its source, headers and directories included.
inline constexpr std::uint64_t kExifReadBudget = 67108864;
inline constexpr char kPhotoMetadataExceeds64MiB[] = "Photo metadata exceeds 64 MiB";

// Reads the TIFF structure of a whole TIFF file in place: start is the absolute position of
// the TIFF header and length the number of bytes from there to the end of the input. Reads by
// absolute seeks and leaves the stream's position unspecified.
Result<ExifData> read_exif_block(BufferedReader& stream, std::uint64_t start, std::uint64_t length);

// Reads an Exif block held in memory, with or without the six-byte "Exif" prefix.
Result<ExifData> parse_exif(std::span<const std::uint8_t> bytes);

// The same from an IFD0 already parsed.
Result<ExifData> exif_data_in(const Ifd0Parse& ifd0);

// What an importer takes from an Exif block held in memory, from one parse of its IFD0: the
// orientation and resolution, whose failure ends the import, and the kept entries, none when
// they cannot be read (the photo is then imported without Exif).
struct ExifReading {
  Result<ExifOrientation> placement;
  std::optional<ExifData> data;
};

ExifReading read_exif(std::span<const std::uint8_t> bytes);

// The TIFF data of an Exif block: the bytes after the "Exif" prefix when there is one.
std::span<const std::uint8_t> strip_exif_prefix(std::span<const std::uint8_t> bytes);

}  // namespace quib
