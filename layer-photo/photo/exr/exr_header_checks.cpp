/*
 * Decides whether an OpenEXR header describes an image the decode supports, and turns it into the
 * width, height, colour description and white luminance the decode needs. accept_exr_header runs
 * its checks in a fixed order and returns the first failure: part count, window sides and
 * dimension limits, then shape, channel names, sample types, primaries, white luminance, adopted
 * neutral and last the decode memory bound. The helpers share no state.
 */
#include "layer-photo/photo/exr/exr_header_checks.h"

#include <cmath>

#include "layer-photo/photo/exr/exr_primaries.h"

namespace quib {
namespace {

constexpr std::uint8_t kLastLosslessCompression = kExrZipCompression;
constexpr float kDefaultWhiteLuminance = 203.0f;
constexpr std::uint64_t kDecodeBytesPerColumn = 5152;
constexpr std::uint64_t kDecodeFixedBytes = 1048576;

// A data window side; 2^32 and more does not fit, a window turned inside out has none.
Result<std::uint32_t> window_side(std::int32_t min, std::int32_t max) {
  // Computed in 64 bits so that max − min cannot overflow: min −2^31 with max 2^31 − 1 gives 2^32,
  // which is refused, while min 5 with max 4 gives a side of 0.
  std::int64_t side = std::int64_t{max} - min + 1;
  if (side >= (std::int64_t{1} << 32)) return fail(kExrNumberTooLarge);
  return side > 0 ? static_cast<std::uint32_t>(side) : 0;
}

bool is_plain_scanline_image(const ExrHeader& header) {
  // Any compression code above kExrZipCompression is refused.
  return header.storage == ExrStorage::Scanline && header.compression <= kLastLosslessCompression &&
         header.line_order == kExrIncreasingY && header.data_window == header.display_window;
}

Result<ChannelLayout> channel_layout(const std::vector<ExrChannel>& channels) {
  auto names_are = [&](std::initializer_list<const char*> names) {
    if (channels.size() != names.size()) return false;
    std::size_t i = 0;
    // Names are compared position by position, so the same channels in another order do not match.
    for (const char* name : names)
      if (channels[i++].name != name) return false;
    return true;
  };
  if (names_are({"B", "G", "R"})) return ChannelLayout::Rgb;
  if (names_are({"A", "B", "G", "R"})) return ChannelLayout::Rgba;
  return fail(kExrUnsupportedChannels);
}

bool full_resolution_floats(const std::vector<ExrChannel>& channels) {
  for (const ExrChannel& channel : channels)
    if (channel.type != ExrSampleType::Float || channel.x_sampling != 1 || channel.y_sampling != 1) return false;
  return true;
}

Status check_decode_budget(std::uint32_t width, const ImportLimits& limits) {
  // The 64-bit constant makes the product 64-bit, so it cannot overflow; width 1000 needs
  // 5,152,000 + 1,048,576 = 6,200,576 bytes.
  if (width * kDecodeBytesPerColumn + kDecodeFixedBytes > limits.codec_budget) return fail(kExrDecodeOverBudget);
  return {};
}

}  // namespace

Result<ExrPhoto> accept_exr_header(const ExrHeader& header, const ImportLimits& limits) {
  if (header.part_count != 1) return fail(kExrMultipart);
  ExrPhoto photo;
  photo.width = TRY(window_side(header.data_window.min_x, header.data_window.max_x));
  photo.height = TRY(window_side(header.data_window.min_y, header.data_window.max_y));
  TRY(check_dimensions(limits, photo.width, photo.height));
  if (!is_plain_scanline_image(header)) return fail(kExrUnsupportedShape);
  photo.description.layout = TRY(channel_layout(header.channels));
  if (!full_resolution_floats(header.channels)) return fail(kExrUnsupportedSamples);
  photo.description.sample_format = SampleFormat::F32;
  // Without chromaticities, working_space is left as the description was constructed.
  photo.description.profile_assumed = !header.chromaticities;
  if (header.chromaticities) {
    std::optional<WorkingSpace> space = exr_match_primaries(*header.chromaticities);
    if (!space) return fail(kExrUnsupportedPrimaries);
    photo.description.working_space = *space;
  }
  photo.white_luminance = header.white_luminance.value_or(kDefaultWhiteLuminance);
  // Infinite, NaN, zero and negative luminances fail, whether read from the file or defaulted.
  if (!std::isfinite(photo.white_luminance) || !(photo.white_luminance > 0.0f)) return fail(kInvalidExrWhiteLuminance);
  if (header.adopted_neutral) return fail(kExrAdoptedNeutral);
  // The memory bound is checked only for a header that has passed every other check.
  TRY(check_decode_budget(photo.width, limits));
  return photo;
}

}  // namespace quib
