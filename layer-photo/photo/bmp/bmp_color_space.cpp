/*
 * Turns the colour-space fields of a parsed information header into a BmpColorSpace.
 * read_bmp_color_space dispatches on the declared type: a linked profile fails, an embedded one is
 * read from the stream and passed through accept_embedded_icc, the two sRGB tags give the sRGB
 * working space, and calibrated RGB builds a profile from the header's fixed-point endpoints and
 * gammas. bmp_profile_bytes then reports how many profile bytes the result holds, so the decode
 * budget can count them.
 */
#include "layer-photo/photo/bmp/bmp_color_space.h"

#include <algorithm>
#include <cmath>

#include "layer-photo/icc/icc_acceptance.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr std::uint32_t kCalibratedRgb = 0;
constexpr std::uint32_t kSrgbType = 0x73524742;     // "sRGB"
constexpr std::uint32_t kWindowsType = 0x57696E20;  // "Win "
constexpr std::uint32_t kLinkedType = 0x4C494E4B;   // "LINK"
constexpr std::uint32_t kEmbeddedType = 0x4D424544;  // "MBED"

// The offset counts from the information header, so an offset of at least 124 keeps the profile
// off the V5 header. The file header's length is added to measure its end from the stream's start.
// Example: file header 14, offset 200, size 3000 must end at or before byte 3214.
bool profile_range_fits(const BmpInfoHeader& header, std::uint64_t file_header_length, std::uint64_t photo_length,
                        const ImportLimits& limits) {
  std::uint64_t offset = header.profile_offset;
  std::uint64_t size = header.profile_size;
  return offset >= kBmpV5Header && size >= 1 && size <= kMaxSourceProfileBytes && size <= limits.codec_budget &&
         file_header_length + offset + size <= photo_length;
}

Result<BmpColorSpace> read_embedded_profile(const BmpInfoHeader& header, std::uint64_t file_header_length,
                                            ImageStream& stream, const ImportLimits& limits) {
  // A 108-byte header that declares an embedded profile has no offset or size fields, so it is
  // refused.
  if (header.size != kBmpV5Header) return fail(kUnsupportedBmpColorSpace);
  if (!profile_range_fits(header, file_header_length, stream.len(), limits)) return fail(kInvalidBmpProfileRange);
  // The file header's length is added because the profile offset is relative to the information
  // header.
  TRY(stream.seek_from_start(file_header_length + header.profile_offset));
  std::vector<std::uint8_t> bytes = TRY(zeroed_buffer(header.profile_size));
  TRY(stream.read_exact(bytes));
  ProfileSource profile = new_byte_content(std::move(bytes));
  TRY(accept_embedded_icc(profile));
  return profile;
}

bool is_uncalibrated(const BmpInfoHeader& header) {
  auto zero = [](auto value) { return value == 0; };
  return std::ranges::all_of(header.endpoints, zero) && std::ranges::all_of(header.gammas, zero);
}

Result<BmpColorSpace> calibrated_profile(const BmpInfoHeader& header) {
  // All-zero endpoints and gammas declare nothing, so sRGB is assumed rather than building a
  // profile.
  if (is_uncalibrated(header)) return std::nullopt;
  Vector3 gammas;
  // Gammas have 16 fraction bits: 0x00020000 becomes 2.0.
  for (std::size_t i = 0; i < gammas.size(); ++i) gammas[i] = std::ldexp(static_cast<double>(header.gammas[i]), -16);
  return ProfileSource(TRY(bmp_calibrated_profile(bmp_calibrated_endpoints(header), gammas)));
}

}  // namespace

Result<BmpColorSpace> read_bmp_color_space(const BmpInfoHeader& header, std::uint64_t file_header_length,
                                           ImageStream& stream, const ImportLimits& limits) {
  // Headers below 108 bytes have no colour-space fields.
  if (header.size < kBmpV4Header) return std::nullopt;
  switch (header.color_space_type) {
    case kLinkedType: return fail(kBmpLinkedProfile);
    case kEmbeddedType: return read_embedded_profile(header, file_header_length, stream, limits);
    case kSrgbType:
    case kWindowsType: return ProfileSource(WorkingSpace::Srgb);
    case kCalibratedRgb: return calibrated_profile(header);
    // Any type other than the five above is refused.
    default: return fail(kUnsupportedBmpColorSpace);
  }
}

BmpEndpoints bmp_calibrated_endpoints(const BmpInfoHeader& header) {
  // Endpoints have 30 fraction bits and keep their sign: 2^30 becomes 1.0, and -2^29 becomes -0.5.
  auto fixed = [&](std::size_t i) { return std::ldexp(static_cast<double>(header.endpoints[i]), -30); };
  return BmpEndpoints{.red = {fixed(0), fixed(1), fixed(2)},
                      .green = {fixed(3), fixed(4), fixed(5)},
                      .blue = {fixed(6), fixed(7), fixed(8)}};
}

std::uint64_t bmp_profile_bytes(const BmpColorSpace& color_space) {
  if (!color_space) return 0;
  // Only a ContentRef carries its own bytes; the sRGB working space counts as 0.
  const ContentRef* profile = std::get_if<ContentRef>(&*color_space);
  return profile ? profile->content->bytes()->size() : 0;
}

}  // namespace quib
