/*
 * Judges a TIFF page from its first directory as read raw. check_tiff_page_structure rejects a bad
 * size, a following page, planar storage and samples that are not unsigned. tiff_pixel_format then
 * derives the channel layout from PhotometricInterpretation, SamplesPerPixel, ExtraSamples and
 * InkSet, and the depth from the first BitsPerSample entry. tiff_placement pairs the Orientation
 * tag with the resolution.
 */
#include "layer-photo/photo/tiff/tiff_page.h"

#include <algorithm>

namespace quib {
namespace {

constexpr std::uint64_t kChunky = 1;
constexpr std::uint64_t kWhiteIsZero = 0;
constexpr std::uint64_t kBlackIsZero = 1;
constexpr std::uint64_t kRgb = 2;
constexpr std::uint64_t kSeparated = 5;
constexpr std::uint64_t kInkSetCmyk = 1;
constexpr std::uint64_t kUnassociatedAlpha = 2;

// True only for exactly one extra sample whose value is unassociated alpha; no extra samples, two
// of them, or associated alpha give false.
bool unassociated_alpha(const TiffDirectory& directory) {
  const auto& extra = directory.extra_samples;
  return extra && extra->size() == 1 && extra->front() == kUnassociatedAlpha;
}

// The layout of a colour page with `colour_channels` samples and, with one more, alpha.
Result<ChannelLayout> with_optional_alpha(const TiffDirectory& directory, std::uint64_t colour_channels,
                                          ChannelLayout plain, ChannelLayout with_alpha) {
  // For RGB (3 colour channels): 3 samples give Rgb, and 4 with ExtraSamples {2} give Rgba. 4
  // samples without that tag fail as associated alpha, and 5 fail as an unsupported layout.
  if (directory.samples_per_pixel == colour_channels) return plain;
  if (directory.samples_per_pixel != colour_channels + 1) return fail(kUnsupportedTiffLayout);
  if (!unassociated_alpha(directory)) return fail(kTiffAssociatedAlpha);
  return with_alpha;
}

Result<ChannelLayout> channel_layout(const TiffDirectory& directory) {
  if (!directory.photometric) return fail(kUnsupportedTiffLayout);
  switch (*directory.photometric) {
    case kWhiteIsZero:
    case kBlackIsZero: return with_optional_alpha(directory, 1, ChannelLayout::Gray, ChannelLayout::GrayAlpha);
    case kRgb: return with_optional_alpha(directory, 3, ChannelLayout::Rgb, ChannelLayout::Rgba);
    case kSeparated:
      // CMYK takes exactly four samples and no alpha; an absent InkSet counts as CMYK.
      if (directory.samples_per_pixel == 4 && directory.ink_set.value_or(kInkSetCmyk) == kInkSetCmyk)
        return ChannelLayout::Cmyk;
      break;
    default: break;
  }
  return fail(kUnsupportedTiffLayout);
}

}  // namespace

bool tiff_has_signed_samples(std::span<const std::uint64_t> sample_format) {
  // An empty list passes. Any value other than 1, float included, counts.
  return std::ranges::any_of(sample_format, [](std::uint64_t entry) { return entry != 1; });
}

Status check_tiff_page_structure(const TiffDirectory& directory, const ImportLimits& limits) {
  TRY(check_dimensions(limits, directory.width, directory.height));
  if (directory.more_directories) return fail(kMultiPageTiff);
  // An absent PlanarConfiguration passes, as does an absent SampleFormat on the next line.
  if (directory.planar_configuration && *directory.planar_configuration != kChunky) return fail(kPlanarTiff);
  if (directory.sample_format && tiff_has_signed_samples(*directory.sample_format)) return fail(kTiffSignedSamples);
  return {};
}

Result<TiffPixelFormat> tiff_pixel_format(const TiffDirectory& directory) {
  TiffPixelFormat format;
  format.layout = TRY(channel_layout(directory));
  format.white_is_zero = directory.photometric == kWhiteIsZero;
  // Only the first BitsPerSample entry is judged; a directory without the tag keeps the default
  // {1} and fails here.
  switch (directory.bits_per_sample.front()) {
    case 8: format.sample_format = SampleFormat::U8; break;
    case 16: format.sample_format = SampleFormat::U16; break;
    default: return fail(kTiffSampleDepth);
  }
  return format;
}

ExifOrientation tiff_placement(const TiffDirectory& directory) {
  return {exif_resolution(directory.resolution_unit, directory.x_resolution, directory.y_resolution),
          directory.orientation};
}

}  // namespace quib
