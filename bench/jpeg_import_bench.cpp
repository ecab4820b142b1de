// Importing a 24-megapixel 4:2:0 JPEG (quality 90) from memory against a bare libjpeg-turbo
// decode of the same file followed by the source builder over the same rows (the tile path).
//
// Each iteration runs the bare decode plus tile path once and the importer once (reading the
// file, the metadata pass, the budget checks, the decode, the tiles). The iteration time is
// the import's wall time; the counters give both sides' wall and thread CPU times and their
// ratios, import / (bare decode + tile path), measured in the same run. The target is a ratio
// of at most 1.3.

#include <benchmark/benchmark.h>

// The JPEG library's headers need the standard C definitions first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "layer-color/photo/jpeg/jpeg_io.h"
#include "layer-core/io/memory_file.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr int kChannels = 3;

// A photo-like picture: smooth gradients with sensor noise, so that it compresses as a
// camera picture does rather than as flat colour.
std::vector<std::uint8_t> photo_row(std::uint32_t y, std::mt19937& noise) {
  std::vector<std::uint8_t> row(std::size_t{kWidth} * kChannels);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (std::uint32_t x = 0; x < kWidth; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      double level = 0.5 + 0.25 * std::sin(x * 0.002 * (c + 1)) + 0.2 * std::cos(y * 0.003 * (c + 2));
      row[std::size_t{x} * kChannels + c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(level * 255) + grain(noise), 0, 255));
    }
  }
  return row;
}

std::vector<std::uint8_t> encode_photo() {
  jpeg_compress_struct encoder;
  jpeg_error_mgr errors;
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = kWidth;
  encoder.image_height = kHeight;
  encoder.input_components = kChannels;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 90, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  std::mt19937 noise(7);
  while (encoder.next_scanline < kHeight) {
    std::vector<std::uint8_t> row = photo_row(encoder.next_scanline, noise);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&encoder, &pointer, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::vector<std::uint8_t> file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// libjpeg-turbo alone with its default settings: the whole picture into one buffer.
std::vector<std::uint8_t> bare_decode(const std::vector<std::uint8_t>& file) {
  jpeg_decompress_struct decoder;
  jpeg_error_mgr errors;
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, file.data(), file.size());
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decoder);
  std::size_t stride = std::size_t{decoder.output_width} * decoder.output_components;
  std::vector<std::uint8_t> picture(stride * decoder.output_height);
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW rows[16];
    JDIMENSION first = decoder.output_scanline;
    JDIMENSION count = std::min<JDIMENSION>(16, decoder.output_height - first);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = picture.data() + (first + i) * stride;
    jpeg_read_scanlines(&decoder, rows, count);
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);
  return picture;
}

// The same rows through the source builder, as the importer pushes them.
void tile_path(const std::vector<std::uint8_t>& picture) {
  ColorDescription description{.icc_profile = std::nullopt,
                               .working_space = WorkingSpace::Srgb,
                               .layout = ChannelLayout::Rgb,
                               .sample_format = SampleFormat::U8,
                               .profile_assumed = true};
  SourceBuilder builder = new_source_builder(kWidth, kHeight, description, 1ull << 34).value();
  std::size_t stride = std::size_t{kWidth} * kChannels;
  for (std::size_t at = 0; at < picture.size(); at += stride)
    if (!push_source_row(builder, std::span(picture).subspan(at, stride))) throw std::runtime_error("tile path failed");
  Result<DecodedSource> source = finish_source(std::move(builder));
  if (!source) throw std::runtime_error(source.error());
  benchmark::DoNotOptimize(source->tiles.size());
}

void BM_ImportYcc420(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo();
  bench::Elapsed bare;
  bench::Elapsed import;
  for (auto _ : state) {
    bare += bench::time_call([&] { tile_path(bare_decode(file)); });
    bench::Elapsed this_import = bench::time_import(import_jpeg, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare(state, bare, import, file.size());
}

BENCHMARK(BM_ImportYcc420)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
