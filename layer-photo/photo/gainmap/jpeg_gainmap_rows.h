#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "layer-photo/icc/gainmap_color_converters.h"
#include "layer-photo/photo/gainmap/gain_map_metadata.h"
#include "layer-photo/photo/gainmap/gain_map_sampler.h"
#include "layer-core/base/uninitialized_bytes.h"

namespace quib {

inline constexpr char kReconstructedOverHalfRange[] = "Reconstructed JPEG exceeds the half-float range";

// One decoded image of a gain-map JPEG: 8-bit RGB, rows without padding.
struct DecodedJpegImage {
  UninitializedBytes samples;
  // What the samples take, charged against the codec budget.
  std::uint64_t byte_size = 0;
  PictureSize size;

  Rgb8Picture picture() const { return {samples, size}; }
};

// The base image and its gain map, decoded, with what it takes to apply one to the other.
struct DecodedGainMapJpeg {
  DecodedJpegImage base;
  // At most as wide and as tall as the base.
  DecodedJpegImage gain_map;
  GainMapMetadata metadata;
  GainMapColorConverters converters;
};

// Linear RGB and alpha.
using RgbaFloat = std::array<float, 4>;

// Row y of the reconstruction: each base pixel raised by its full gain, in linear light with
// the sRGB primaries (hdr_row), and the same pixel without the gain (sdr_row). Both rows hold
// the base width; every component must stay within the half-float range.
Status apply_jpeg_gainmap_row(const DecodedGainMapJpeg& decoded, std::uint32_t y, std::span<RgbaFloat> hdr_row,
                              std::span<RgbaFloat> sdr_row);

}  // namespace quib
