#include <benchmark/benchmark.h>
#include <lz4.h>

#include <malloc.h>

#include <cstring>
#include <limits>
#include <vector>

#include "layer-core/base/sha256.h"
#include "layer-core/raster/byte_planes.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-core/raster/resident_estimate.h"
#include "layer-core/raster/source_builder.h"
#include "layer-core/raster/tile_block.h"

// Building a decoded source of a 24-megapixel photo from its rows, against the bare cost
// of the two libraries behind every tile: LZ4 block compression and SHA-256 of the block.
// Both report the raw sample bytes of the picture per second.

namespace quib {
namespace {

// Freed memory stays in the process from one iteration to the next, so that iterations
// measure the work and not the first touch of fresh pages. That cost is paid once per
// photo by whatever holds the compressed tiles, and in a virtual machine it can exceed
// the compression itself.
const bool kKeepFreedMemory =
    mallopt(M_MMAP_THRESHOLD, 32 << 20) == 1 && mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

std::uint32_t noise(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7feb352dU;
  value ^= value >> 15;
  value *= 0x846ca68bU;
  return value ^ (value >> 16);
}

// A photo-like picture: smooth gradients per channel with a little sensor noise.
struct Picture {
  ColorDescription description;
  std::uint32_t bytes_per_pixel;
  std::vector<std::uint8_t> samples;

  Picture(ChannelLayout layout, SampleFormat format) {
    description.layout = layout;
    description.sample_format = format;
    bytes_per_pixel = source_bytes_per_pixel(description);
    std::uint32_t channels = channel_count(layout);
    bool wide = format == SampleFormat::U16;
    samples.resize(std::size_t{kWidth} * kHeight * bytes_per_pixel);
    std::uint8_t* out = samples.data();
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x)
        for (std::uint32_t c = 0; c < channels; ++c) {
          std::uint32_t smooth = (x * (c + 3) + y * (5 - c)) % 4096 * 16;
          std::uint32_t grain = noise(y * kWidth * 4 + x * 4 + c) & 0x3FF;
          std::uint32_t value = c == 3 ? 0xFFFF : std::min<std::uint32_t>(smooth + grain, 0xFFFF);
          if (wide) {
            std::memcpy(out, &value, 2);
            out += 2;
          } else {
            *out++ = static_cast<std::uint8_t>(value >> 8);
          }
        }
  }

  std::span<const std::uint8_t> row(std::uint32_t y) const {
    std::size_t row_bytes = std::size_t{kWidth} * bytes_per_pixel;
    return std::span(samples).subspan(y * row_bytes, row_bytes);
  }

  // The tiles as the compressor sees them: zero-padded at the edges, wide samples in
  // byte planes.
  std::vector<std::vector<std::uint8_t>> stored_form_tiles() const {
    std::vector<std::vector<std::uint8_t>> tiles;
    std::size_t tile_row = std::size_t{kTileSide} * bytes_per_pixel;
    for (std::uint32_t ty = 0; ty < tiles_for_side(kHeight); ++ty)
      for (std::uint32_t tx = 0; tx < tiles_for_side(kWidth); ++tx) {
        std::vector<std::uint8_t> tile(tile_row * kTileSide, 0);
        for (std::uint32_t i = 0; i < kTileSide && ty * kTileSide + i < kHeight; ++i) {
          std::span<const std::uint8_t> line = row(ty * kTileSide + i).subspan(tx * tile_row);
          std::memcpy(tile.data() + i * tile_row, line.data(), std::min(tile_row, line.size()));
        }
        if (description.sample_format == SampleFormat::U16) {
          std::vector<std::uint8_t> planes(tile.size());
          split_byte_planes(tile, bytes_per_pixel, planes);
          tile = std::move(planes);
        }
        tiles.push_back(std::move(tile));
      }
    return tiles;
  }
};

const Picture& picture(int which) {
  static const Picture rgba8(ChannelLayout::Rgba, SampleFormat::U8);
  static const Picture rgb16(ChannelLayout::Rgb, SampleFormat::U16);
  return which == 0 ? rgba8 : rgb16;
}

void label(benchmark::State& state, const Picture& source) {
  if (!kKeepFreedMemory) state.SkipWithError("malloc settings refused");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(source.samples.size()));
  state.SetLabel(source.description.sample_format == SampleFormat::U8 ? "u8 rgba" : "u16 rgb");
}

void BM_BuildDecodedSource(benchmark::State& state) {
  const Picture& source = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Result<SourceBuilder> builder = new_source_builder(kWidth, kHeight, source.description,
                                                       std::numeric_limits<std::uint64_t>::max());
    for (std::uint32_t y = 0; y < kHeight; ++y)
      if (!push_source_row(*builder, source.row(y))) state.SkipWithError("push failed");
    Result<DecodedSource> built = finish_source(std::move(*builder));
    if (!built) state.SkipWithError("finish failed");
    benchmark::DoNotOptimize(built);
    state.counters["stored_share"] = static_cast<double>(sum_resident_tile_bytes(*built)) /
                                     static_cast<double>(source.samples.size());
  }
  label(state, source);
}

void BM_BareLz4AndSha256(benchmark::State& state) {
  const Picture& source = picture(static_cast<int>(state.range(0)));
  std::vector<std::vector<std::uint8_t>> tiles = source.stored_form_tiles();
  std::vector<char> block(kMaxStoredTileBytes);
  for (auto _ : state) {
    for (const std::vector<std::uint8_t>& tile : tiles) {
      int written = LZ4_compress_default(reinterpret_cast<const char*>(tile.data()), block.data(),
                                         static_cast<int>(tile.size()), static_cast<int>(block.size()));
      Sha256 sha;
      sha.update(std::span(reinterpret_cast<const std::uint8_t*>(block.data()), written));
      benchmark::DoNotOptimize(sha.finish());
    }
  }
  label(state, source);
}

BENCHMARK(BM_BuildDecodedSource)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLz4AndSha256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
