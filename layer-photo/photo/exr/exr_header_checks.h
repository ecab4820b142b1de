#pragma once

#include <cstdint>

#include "layer-photo/photo/exr/exr_reader.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-core/raster/color_description.h"

namespace quib {

inline constexpr char kExrMultipart[] = "Multipart OpenEXR is not supported";
inline constexpr char kExrNumberTooLarge[] = "number too large to fit in target type";
inline constexpr char kExrUnsupportedShape[] =
    "OpenEXR requires increasing flat scanlines, matching data/display windows and lossless NONE, RLE or ZIP "
    "compression";
inline constexpr char kExrUnsupportedChannels[] = "OpenEXR requires only RGB or RGBA channels";
inline constexpr char kExrUnsupportedSamples[] = "OpenEXR requires full-resolution FLOAT channels";
inline constexpr char kExrUnsupportedPrimaries[] =
    "OpenEXR primaries are unsupported; convert to sRGB, Display P3, Adobe RGB or ProPhoto primaries";
inline constexpr char kInvalidExrWhiteLuminance[] = "Invalid OpenEXR white luminance";
inline constexpr char kExrAdoptedNeutral[] = "OpenEXR adopted-neutral rendering is not supported";
inline constexpr char kExrDecodeOverBudget[] = "OpenEXR decoding exceeds the memory budget";

// What an accepted header gives the decode.
struct ExrPhoto {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // F32 samples in the matched working space, no profile; assumed sRGB without chromaticities.
  ColorDescription description;
  // cd/m² of the file's white; 203 without the attribute.
  float white_luminance = 0.0f;
};

// Accepts one part of flat, increasing scanlines, NONE, RLE, ZIPS or ZIP compressed,
// whose data window is its display window, with exactly the FLOAT channels B, G, R or
// A, B, G, R at full resolution, primaries of a working space, a valid white luminance
// and no adopted neutral; then bounds the decode's working memory by width × 5152 +
// 1 MiB within the codec budget.
Result<ExrPhoto> accept_exr_header(const ExrHeader& header, const ImportLimits& limits);

}  // namespace quib
