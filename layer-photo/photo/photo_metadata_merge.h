#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/exif/exif_data.h"
#include "layer-core/artwork/photo_metadata.h"

namespace quib {

// Builds a photo's metadata from what its importer found: the parsed Exif (absent when there
// was none or it failed to parse) and the XMP packet and IPTC block of the format's own
// containers, which win over the ones Exif carries as tags. The Exif entries are re-encoded,
// an invalid XMP packet is left out, empty blocks are left out, and the blocks are kept within
// 64 MiB together. It never fails.
PhotoMetadata merge_photo_metadata(std::optional<ExifData> exif,
                                   std::optional<std::vector<std::uint8_t>> container_xmp,
                                   std::optional<std::vector<std::uint8_t>> container_iptc);

// Which of the candidate blocks (Exif, XMP, IPTC in this order; absent ones have no length)
// are stored: an empty block is not, nor one that would take the running total past 64 MiB,
// which then leaves the total as it was.
std::array<bool, 3> metadata_blocks_stored(
    const std::array<std::optional<std::uint64_t>, 3>& lengths);

}  // namespace quib
