#pragma once

#include <cstdint>

#include "layer-color/photo/avif_io/gainmap/avif_gainmap.h"
#include "layer-color/photo/avif_io/properties/display_geometry.h"
#include "layer-color/photo/avif_io/properties/item_properties.h"
#include "layer-color/photo/avif_io/yuv/yuv_image.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {

inline constexpr char kAvifSampleExceedsPrecision[] = "AVIF sample exceeds its declared precision";

// One shown pixel's colour (un-premultiplied) and alpha at the image's depth, or the
// precision error for an alpha above 2^depth − 1.
Result<std::array<std::uint16_t, 4>> avif_output_pixel(const std::array<std::uint16_t, 4>& rgb_alpha,
                                                       bool premultiplied, std::uint32_t max);

// The value v of 0 to max (2^10 − 1 or 2^12 − 1) on the 16-bit scale.
std::uint16_t widen_to_16_bits(std::uint32_t v, std::uint32_t max);

// Converts every shown pixel of `image` (cropped, rotated and mirrored by `properties`) into
// rows of `description` (Rgba or GrayAlpha, U8 at 8 bits, U16 otherwise) and builds the
// source within `decoded_budget`.
Result<DecodedSource> build_avif_source(const YuvImage& image, const ItemProperties& properties,
                                        const ImageSize& shown, const ColorDescription& description,
                                        std::uint64_t decoded_budget, const CancelFlag& cancel);

// The same for a base image raised by its gain map: rows of half floats, RGBA in linear light.
Result<DecodedSource> build_avif_hdr_source(const YuvImage& image, const ItemProperties& properties,
                                            const ImageSize& shown, const DecodedGainMap& gain_map,
                                            const ColorDescription& description, std::uint64_t decoded_budget,
                                            const CancelFlag& cancel);

}  // namespace quib
