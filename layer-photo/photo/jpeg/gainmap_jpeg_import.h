#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/gainmap/jpeg_gainmap_rows.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

inline constexpr char kGainMapOutputOverBudget[] =
    "HDR gain-map output exceeds the available memory budget. Choose a smaller export size.";
inline constexpr char kGainMapLargerThanBase[] = "JPEG gain map is larger than its base image";
inline constexpr char kGainMapProfileMissing[] = "Gain-map application color profile is missing";
inline constexpr char kGainMapNeeds8BitRgb[] = "Gain-map JPEG requires 8-bit RGB or grayscale samples";

// A gain-map JPEG as an HDR photo: linear RGBA half floats with the sRGB primaries, no ICC
// profile. `file_size` is the byte size of the buffer holding the file.
Result<DecodedSource> import_gainmap_jpeg_hdr(std::span<const std::uint8_t> file, std::uint64_t file_size,
                                              const ImportLimits& limits, const CancelFlag& cancel);

// Decodes the base image and its gain map after checking sizes, budgets and profiles; the gain
// map decodes under what the base left of the codec budget.
Result<DecodedGainMapJpeg> decode_gainmap_jpeg(std::span<const std::uint8_t> file, std::uint64_t file_size,
                                               ImportLimits limits, const CancelFlag& cancel);

// Decodes one image of the pair to 8-bit RGB.
Result<DecodedJpegImage> decode_gainmap_jpeg_images(std::span<const std::uint8_t> image, std::uint64_t file_size,
                                                    const ImportLimits& limits, const CancelFlag& cancel);

}  // namespace quib
