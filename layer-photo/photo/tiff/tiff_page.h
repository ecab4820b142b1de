#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/import_limits.h"
#include "layer-photo/photo/tiff/tiff_directory.h"
#include "layer-core/raster/channel_layout.h"
#include "layer-core/color/sample_format.h"

namespace quib {

inline constexpr char kMultiPageTiff[] =
    "Multi-page TIFF is not supported. Export the intended page as a separate SDR TIFF or PNG.";
inline constexpr char kPlanarTiff[] = "Planar TIFF is not supported. Export an interleaved (chunky) TIFF or PNG.";
inline constexpr char kTiffSignedSamples[] = "SDR TIFF import requires unsigned integer samples";
inline constexpr char kTiffAssociatedAlpha[] = "TIFF import currently requires explicitly unassociated alpha";
inline constexpr char kUnsupportedTiffLayout[] = "Unsupported TIFF channel layout";
inline constexpr char kTiffSampleDepth[] = "TIFF SDR sample depth must be 8 or 16 bits";

// How the page's samples are stored: the channel layout, 8 or 16 bits, and whether the gray
// samples count from white (WhiteIsZero), so that they must be inverted.
struct TiffPixelFormat {
  ChannelLayout layout = ChannelLayout::Gray;
  SampleFormat sample_format = SampleFormat::U8;
  bool white_is_zero = false;
};

// True when any SampleFormat entry is not 1 (unsigned integer).
bool tiff_has_signed_samples(std::span<const std::uint64_t> sample_format);

// The checks that come before the colour type, in this order: the size, a following page,
// planar storage and signed or float samples.
Status check_tiff_page_structure(const TiffDirectory& directory, const ImportLimits& limits);

// The channel layout from PhotometricInterpretation, SamplesPerPixel, ExtraSamples and InkSet,
// then the sample depth. Gray and RGB may carry one unassociated alpha sample.
Result<TiffPixelFormat> tiff_pixel_format(const TiffDirectory& directory);

// The Orientation tag and the resolution of the rational X and Y resolutions in their unit.
ExifOrientation tiff_placement(const TiffDirectory& directory);

}  // namespace quib
