#pragma once

// A photo-like 8-bit RGB picture for the import benchmarks, the tile path over its rows, and
// an import measured against a bare decode and the tile path.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "layer-core/raster/source_builder.h"

namespace quib::bench {

// Smooth gradients with sensor noise, so that the picture compresses as a camera picture does
// rather than as flat colour; rows from the top, interleaved RGB.
inline std::vector<std::uint8_t> photo_rgb8(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> picture(std::size_t{width} * height * 3);
  std::mt19937 noise(7);
  std::uniform_int_distribution<int> grain(-6, 6);
  std::size_t at = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double level = 0.5 + 0.25 * std::sin(x * 0.002 * (c + 1)) + 0.2 * std::cos(y * 0.003 * (c + 2));
        picture[at++] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(level * 255) + grain(noise), 0, 255));
      }
    }
  }
  return picture;
}

// The rows of an 8-bit RGB picture through the source builder, as an importer pushes them.
inline DecodedSource rgb8_source(std::span<const std::uint8_t> picture, std::uint32_t width, std::uint32_t height) {
  ColorDescription description{.icc_profile = std::nullopt,
                               .working_space = WorkingSpace::Srgb,
                               .layout = ChannelLayout::Rgb,
                               .sample_format = SampleFormat::U8,
                               .profile_assumed = true};
  SourceBuilder builder = new_source_builder(width, height, description, 1ull << 34).value();
  std::size_t stride = std::size_t{width} * 3;
  for (std::size_t at = 0; at < picture.size(); at += stride)
    if (!push_source_row(builder, picture.subspan(at, stride))) throw std::runtime_error("tile path failed");
  Result<DecodedSource> source = finish_source(std::move(builder));
  if (!source) throw std::runtime_error(source.error());
  return std::move(*source);
}

inline void rgb8_tile_path(std::span<const std::uint8_t> picture, std::uint32_t width, std::uint32_t height) {
  benchmark::DoNotOptimize(rgb8_source(picture, width, height).tiles.size());
}

// Each iteration: the bare decode of the file into one RGB picture, the tile path over its
// rows and the import, timed apart; the iteration time is the import's.
template <typename BareDecode>
void measure_rgb8_import(benchmark::State& state, PhotoImporter importer, const std::vector<std::uint8_t>& file,
                         std::uint32_t width, std::uint32_t height, BareDecode bare_decode) {
  Elapsed bare, tiles, import;
  for (auto _ : state) {
    std::vector<std::uint8_t> picture;
    bare += time_call([&] { picture = bare_decode(file); });
    tiles += time_call([&] { rgb8_tile_path(picture, width, height); });
    Elapsed this_import = time_import(importer, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  report_against_bare_and_tiles(state, bare, tiles, import, file.size());
}

}  // namespace quib::bench
