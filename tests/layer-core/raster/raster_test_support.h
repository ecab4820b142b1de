#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/source_builder.h"
#include "layer-core/raster/tile_pipeline.h"

namespace quib::testing {

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The byte of sample byte k of pixel (x, y): distinct enough that a misplaced pixel or
// byte shows, never 0 so that zero filling shows too.
inline std::uint8_t pattern_byte(std::uint32_t x, std::uint32_t y, std::uint32_t k) {
  return static_cast<std::uint8_t>((x * 7 + y * 13 + k * 61) % 251 + 1);
}

inline ColorDescription description_of(ChannelLayout layout, SampleFormat format) {
  ColorDescription description;
  description.layout = layout;
  description.sample_format = format;
  return description;
}

using PixelFunction = std::function<std::uint8_t(std::uint32_t, std::uint32_t, std::uint32_t)>;

// Builds a source whose pixel bytes come from the pixel function (x, y, byte index), with
// the given number of tile encoder threads (by default as the machine gives).
inline Result<DecodedSource> build_source(std::uint32_t width, std::uint32_t height, ColorDescription description,
                                          std::uint64_t byte_limit, const PixelFunction& pixel = pattern_byte,
                                          std::uint32_t tile_workers = tile_worker_count()) {
  std::uint32_t bpp = source_bytes_per_pixel(description);
  SourceBuilder builder = TRY(new_source_builder(width, height, std::move(description), byte_limit, tile_workers));
  std::vector<std::uint8_t> row(std::size_t{width} * bpp);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x)
      for (std::uint32_t k = 0; k < bpp; ++k) row[std::size_t{x} * bpp + k] = pixel(x, y, k);
    TRY(push_source_row(builder, row));
  }
  return finish_source(std::move(builder));
}

}  // namespace quib::testing
