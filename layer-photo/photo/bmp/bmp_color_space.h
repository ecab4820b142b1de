#pragma once

#include <cstdint>
#include <optional>

#include "layer-photo/icc/format_profiles.h"
#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/photo/bmp/bmp_info_header.h"
#include "layer-photo/photo/image_stream.h"
#include "layer-photo/photo/import_limits.h"

namespace quib {

inline constexpr char kBmpLinkedProfile[] = "BMP linked ICC profiles need to be embedded before import";
inline constexpr char kUnsupportedBmpColorSpace[] = "Unsupported BMP color-space declaration";
inline constexpr char kInvalidBmpProfileRange[] = "Invalid BMP embedded ICC profile range";

// The colour space a BMP declares: an embedded or calibrated profile, or the sRGB working
// space; none when it declares nothing and sRGB is assumed.
using BmpColorSpace = std::optional<ProfileSource>;

// The declaration of a 108- or 124-byte header: "sRGB" and "Win " mean sRGB, "MBED" an
// embedded profile (124-byte header only) that must lie after the header and within the
// photo, hold 1 byte to 16 MiB and fit the codec budget, and calibrated RGB a profile
// built from its endpoints and gammas (none when all of them are 0). Smaller headers
// declare nothing. `file_header_length` is 14 when the photo starts with a file header.
Result<BmpColorSpace> read_bmp_color_space(const BmpInfoHeader& header, std::uint64_t file_header_length,
                                           ImageStream& stream, const ImportLimits& limits);

// The calibrated endpoints as doubles: each signed field × 2^−30.
BmpEndpoints bmp_calibrated_endpoints(const BmpInfoHeader& header);

// The bytes of a profile's own data: 0 for a working space or none.
std::uint64_t bmp_profile_bytes(const BmpColorSpace& color_space);

}  // namespace quib
