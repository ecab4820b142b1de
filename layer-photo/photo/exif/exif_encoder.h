#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "layer-photo/photo/exif/exif_data.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kExifMetadataTooLarge[] = "Exif metadata is too large";

// Writes the kept entries of IFD0, the Exif directory and the GPS directory as one
// self-contained little-endian TIFF block (no thumbnail; XMP and IPTC are not part of it).
Result<std::vector<std::uint8_t>> encode_exif(const ExifData& data);

// Appends one directory with its values to the block; the entries are written in ascending
// tag order, entries with equal tags in their given order.
Status write_exif_ifd(std::vector<std::uint8_t>& block, std::span<const ExifEntry* const> entries);

}  // namespace quib
