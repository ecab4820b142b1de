// Importing a 24-megapixel PNG from memory against libpng's bare decode of the same file.
//
// Each iteration decodes the file once with libpng alone (rows into one buffer, palette and
// low-depth expansion only) and once through the importer (pre-scan, decoder, tiles,
// metadata). The iteration time is the import's wall time; the counters give both decodes'
// wall and thread CPU times and their ratios, import / bare decode, measured in the same run.
// The CPU ratio is the steadier figure on a shared machine: the whole import runs on the
// calling thread, page faults included.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "layer-color/photo/png/png_io.h"
#include "layer-core/io/memory_file.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

struct MemoryOutput {
  std::vector<std::uint8_t> bytes;
};

void write_to_memory(png_structp png, png_bytep data, std::size_t length) {
  auto* out = static_cast<MemoryOutput*>(png_get_io_ptr(png));
  out->bytes.insert(out->bytes.end(), data, data + length);
}

// A photo-like picture: smooth gradients with sensor noise, so that it compresses as a
// camera picture does rather than as flat colour.
std::vector<std::uint8_t> photo_row(std::uint32_t y, int channels, int bit_depth, std::mt19937& noise) {
  int sample_bytes = bit_depth / 8;
  std::vector<std::uint8_t> row(std::size_t{kWidth} * channels * sample_bytes);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (std::uint32_t x = 0; x < kWidth; ++x) {
    for (int c = 0; c < channels; ++c) {
      double level = c == 3 ? 1.0 : 0.5 + 0.25 * std::sin(x * 0.002 * (c + 1)) + 0.2 * std::cos(y * 0.003 * (c + 2));
      int value = static_cast<int>(level * ((1 << bit_depth) - 1)) + grain(noise) * (bit_depth == 16 ? 257 : 1);
      value = std::clamp(value, 0, (1 << bit_depth) - 1);
      std::size_t at = (std::size_t{x} * channels + c) * sample_bytes;
      if (bit_depth == 16) {
        row[at] = static_cast<std::uint8_t>(value >> 8);
        row[at + 1] = static_cast<std::uint8_t>(value);
      } else {
        row[at] = static_cast<std::uint8_t>(value);
      }
    }
  }
  return row;
}

std::vector<std::uint8_t> encode_photo(int color_type, int bit_depth) {
  int channels = color_type == PNG_COLOR_TYPE_RGBA ? 4 : 3;
  MemoryOutput out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("encoding the benchmark photo failed");
  png_set_write_fn(png, &out, write_to_memory, nullptr);
  png_set_IHDR(png, info, kWidth, kHeight, bit_depth, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::mt19937 noise(7);
  for (std::uint32_t y = 0; y < kHeight; ++y) png_write_row(png, photo_row(y, channels, bit_depth, noise).data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out.bytes;
}

struct MemoryInput {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep data, std::size_t length) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (in->bytes->size() - in->at < length) png_error(png, "end of data");
  std::memcpy(data, in->bytes->data() + in->at, length);
  in->at += length;
}

// libpng alone: every row into one reused buffer.
void bare_decode(const std::vector<std::uint8_t>& file) {
  MemoryInput in{&file};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) throw std::runtime_error("bare decode failed");
  png_set_read_fn(png, &in, read_from_memory);
  png_read_info(png, info);
  png_set_expand(png);
  png_read_update_info(png, info);
  std::vector<std::uint8_t> row(png_get_rowbytes(png, info));
  for (std::uint32_t y = 0; y < png_get_image_height(png, info); ++y) png_read_row(png, row.data(), nullptr);
  png_read_end(png, info);
  benchmark::DoNotOptimize(row.data());
  png_destroy_read_struct(&png, &info, nullptr);
}

void run_import_against_bare(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  bench::Elapsed bare;
  bench::Elapsed import;
  for (auto _ : state) {
    bare += bench::time_call([&] { bare_decode(file); });
    bench::Elapsed this_import = bench::time_import(import_png, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare(state, bare, import, file.size());
}

void BM_ImportRgb8(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo(PNG_COLOR_TYPE_RGB, 8);
  run_import_against_bare(state, file);
}

void BM_ImportRgba16(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo(PNG_COLOR_TYPE_RGBA, 16);
  run_import_against_bare(state, file);
}

BENCHMARK(BM_ImportRgb8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportRgba16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quib
