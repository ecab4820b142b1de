// Importing a 24-megapixel 24-bit BMP from memory against reading its bytes plus the tile
// path over the same rows.
//
// Each iteration reads the file's bytes through the reader's 8192-byte buffered input, pushes
// the picture's stored rows through a SourceBuilder, and imports the file (headers, shown file,
// decoder, budget, tiles). The iteration time is the import's wall time; the counters give
// the three parts' wall and thread CPU times and the ratios import / (bytes + tiles), measured
// in the same run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "layer-photo/photo/bmp/bmp_io.h"
#include "tests/support/memory_file.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr std::size_t kRowBytes = std::size_t{kWidth} * 3;  // a multiple of 4: no padding

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A photo-like picture, smooth gradients with sensor noise, stored bottom-up as blue, green, red.
std::vector<std::uint8_t> encode_photo() {
  constexpr std::size_t kPixelOffset = 14 + 40;
  std::vector<std::uint8_t> file(kPixelOffset + kRowBytes * kHeight);
  file[0] = 'B';
  file[1] = 'M';
  put_u32(file, 2, static_cast<std::uint32_t>(file.size()));
  put_u32(file, 10, kPixelOffset);
  put_u32(file, 14, 40);
  put_u32(file, 18, kWidth);
  put_u32(file, 22, kHeight);
  file[26] = 1;
  file[28] = 24;
  std::mt19937 noise(7);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    std::uint8_t* row = file.data() + kPixelOffset + std::size_t{kHeight - 1 - y} * kRowBytes;
    for (std::uint32_t x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        double level = 0.5 + 0.25 * std::sin(x * 0.002 * (c + 1)) + 0.2 * std::cos(y * 0.003 * (c + 2));
        int value = static_cast<int>(level * 255) + grain(noise);
        row[x * 3 + 2 - c] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
      }
  }
  return file;
}

// The file's bytes through the buffered input, in row-sized reads as the decoder makes them.
void read_bytes(BufferedReader& input) {
  std::vector<std::uint8_t> row(kRowBytes);
  std::array<std::uint8_t, 54> headers;
  if (!input.read_exact(headers)) throw std::runtime_error("reading the headers failed");
  for (std::uint32_t y = 0; y < kHeight; ++y)
    if (!input.read_exact(row)) throw std::runtime_error("reading the rows failed");
  benchmark::DoNotOptimize(row.data());
}

// The tile path alone: the rows of an RGB picture through a SourceBuilder.
void push_rows(const std::vector<std::uint8_t>& file) {
  ColorDescription description;
  description.layout = ChannelLayout::Rgb;
  description.sample_format = SampleFormat::U8;
  SourceBuilder builder = new_source_builder(kWidth, kHeight, description, 1ull << 34).value();
  for (std::uint32_t y = 0; y < kHeight; ++y)
    if (!push_source_row(builder, std::span(file).subspan(54 + std::size_t{y} * kRowBytes, kRowBytes)))
      throw std::runtime_error("pushing a row failed");
  benchmark::DoNotOptimize(finish_source(std::move(builder))->tiles.size());
}

void BM_ImportBgr24(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo();
  bench::Elapsed bytes, tiles, import;
  for (auto _ : state) {
    BufferedReader input(std::make_unique<MemoryFile>(file));
    bytes += bench::time_call([&] { read_bytes(input); });
    tiles += bench::time_call([&] { push_rows(file); });
    bench::Elapsed this_import = bench::time_import(import_bmp, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare_and_tiles(state, bytes, tiles, import, file.size());
}

BENCHMARK(BM_ImportBgr24)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
