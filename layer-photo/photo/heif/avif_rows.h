#pragma once

#include <cstdint>

#include "layer-photo/photo/heif/avif_picture.h"
#include "layer-photo/photo/heif/gainmap/avif_gainmap.h"
#include "layer-photo/photo/heif/properties/display_geometry.h"
#include "layer-photo/photo/heif/properties/item_properties.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

inline constexpr char kAvifSampleExceedsPrecision[] = "AVIF sample exceeds its declared precision";

// How the output rows store the pixels of an image of `bit_depth` bits.
struct OutputRowFormat {
  // Gray and alpha (the red sample stands for gray), else RGBA.
  bool gray = false;
  std::uint8_t bit_depth = 8;
  bool premultiplied = false;
};

// Writes one row of RGB samples with alpha in the fourth place, all at the image's depth:
// un-premultiplied when the image is premultiplied, as bytes at 8 bits and widened to
// little-endian 16-bit samples at 10 and 12 bits. An alpha above 2^depth − 1 is refused.
// The colour samples of `pixels` are changed in place.
Status write_output_row(std::span<RgbSamples> pixels, const OutputRowFormat& format, std::span<std::uint8_t> out);

// Whether the shown picture keeps the orientation of the decoded one (no rotation, no mirror).
bool keeps_orientation(const ItemProperties& properties);

// Converts every shown pixel of `picture` (cropped, rotated and mirrored by `properties`) into
// rows of `description` (Rgba or GrayAlpha, U8 at 8 bits, U16 otherwise) and builds the
// source within `decoded_budget`. A banded picture must keep its orientation.
Result<DecodedSource> build_avif_source(AvifPicture& picture, const ItemProperties& properties,
                                        const ImageSize& shown, const ColorDescription& description,
                                        std::uint64_t decoded_budget, const CancelFlag& cancel);

// The same for a base image raised by its gain map: rows of half floats, RGBA in linear light.
Result<DecodedSource> build_avif_hdr_source(const YuvImage& image, const ItemProperties& properties,
                                            const ImageSize& shown, const DecodedGainMap& gain_map,
                                            const ColorDescription& description, std::uint64_t decoded_budget,
                                            const CancelFlag& cancel);

}  // namespace quib
