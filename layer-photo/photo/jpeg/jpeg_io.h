#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "layer-photo/photo/jpeg/jpeg_decoder.h"
#include "layer-photo/photo/photo_importer.h"
#include "layer-core/raster/channel_layout.h"

namespace quib {

inline constexpr char kSdrJpegNeeds8Bit[] = "SDR JPEG import requires 8-bit samples";
inline constexpr char kCmykJpegPolarity[] = "This CMYK JPEG needs an explicit sample-polarity interpretation";
inline constexpr char kUnsupportedJpegColorEncoding[] = "Unsupported JPEG color encoding";

// Decodes a JPEG photo, also CMYK, YCCK and gain-map HDR; takes the input over and closes it
// on every path. It budgets against the raw arguments, not the import limits.
Result<PhotoImport> import_jpeg(ImportRequest request);

// The rest of the input from the reader's position, when it is at most `limit` bytes long.
// Closes the input.
Result<std::vector<std::uint8_t>> read_jpeg_stream(BufferedReader input, std::uint64_t limit);

// How the SDR route stores an image's samples and what it asks the decoder for.
struct JpegSampleLayout {
  ChannelLayout layout = ChannelLayout::Rgb;
  JpegOutputEncoding output = JpegOutputEncoding::Rgb;
};

// Gray stays gray; YCbCr and RGB become RGB; CMYK and YCCK become CMYK only with an Adobe
// transform of 0 or 2.
Result<JpegSampleLayout> jpeg_accept_color_encoding(const JpegDecoder& decoder,
                                                    std::optional<std::uint8_t> adobe_transform);

}  // namespace quib
