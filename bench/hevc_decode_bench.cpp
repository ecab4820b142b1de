// The HEVC decoder's hot stages: whole intra pictures, inverse transforms and intra
// prediction.
//
// BM_DecodePicture decodes tests/fixtures/hevc/intra_1920x1080.hevc, or the Annex-B
// stream named by the environment variable HEVC_BENCH_STREAM (for example a 12-megapixel
// x265 picture coded with --no-deblock --no-sao). BM_DecodeEntryPointStreams decodes three
// streams that tools/make_hostile_files.py writes into the build. BM_DecodeTiles decodes
// every stream tile_NN.hevc of the folder HEVC_BENCH_TILES (bench/hevc_compare.py makes 48
// of them), each with a fresh decoder, as the HEIF reader decodes the tiles of a grid.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hevc_decoder/hevc_decoder.h"
#include "hevc_decoder/intra/intra_predictors.h"
#include "hevc_decoder/intra/intra_references.h"
#include "hevc_decoder/residual/residual_block.h"
#include "hevc_decoder/transform/inverse_transform.h"

namespace {

using namespace quib::hevc;

std::vector<std::uint8_t> read_stream(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bench_stream() {
  const char* path = std::getenv("HEVC_BENCH_STREAM");
  return read_stream(path != nullptr ? path : std::string(QUIB_SOURCE_DIR) + "/tests/fixtures/hevc/intra_1920x1080.hevc");
}

// Decodes the first picture of a stream with a fresh decoder; its pixel count, or 0 after
// marking the benchmark failed.
std::uint64_t decode_first_picture(benchmark::State& state, const std::vector<NalUnit>& units) {
  HevcDecoder decoder(
      {.memory_budget = std::uint64_t(1) << 40, .expected_size = std::nullopt, .require_still = true});
  for (const NalUnit& unit : units) {
    auto pushed = decoder.push_nal(unit, {});
    if (!pushed) {
      state.SkipWithError(hevc_error_text(pushed.error()).c_str());
      return 0;
    }
    if (pushed->has_value()) return std::uint64_t((*pushed)->width) * (*pushed)->height;
  }
  state.SkipWithError("no picture");
  return 0;
}

// Decodes the first picture of a whole stream, split once, in every iteration.
void decode_stream(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
  if (stream.empty()) {
    state.SkipWithError("no stream");
    return;
  }
  const auto units = split_annexb(stream);
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    const std::uint64_t decoded = decode_first_picture(state, units);
    if (decoded == 0) return;
    pixels += decoded;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
  state.SetBytesProcessed(static_cast<std::int64_t>(stream.size() * state.iterations()));
}

void BM_DecodePicture(benchmark::State& state) { decode_stream(state, bench_stream()); }
BENCHMARK(BM_DecodePicture)->Unit(benchmark::kMillisecond);

// The streams of tools/make_hostile_files.py whose first slice segment lists millions of entry
// points, alone or before 8000 dependent segments, and the small stream of the same picture.
constexpr const char* kEntryPointStreams[] = {"hevc_slices_small.hevc", "hevc_entry_points_8000000.hevc",
                                              "hevc_dependent_segments_8000.hevc"};

void BM_DecodeEntryPointStreams(benchmark::State& state) {
  const std::string name = kEntryPointStreams[state.range(0)];
  state.SetLabel(name);
  decode_stream(state, read_stream(std::string(QUIB_HOSTILE_FILES_DIR) + "/" + name));
}
BENCHMARK(BM_DecodeEntryPointStreams)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_DecodeTiles(benchmark::State& state) {
  const char* folder = std::getenv("HEVC_BENCH_TILES");
  std::vector<std::vector<std::uint8_t>> streams;
  for (int index = 0; folder != nullptr; ++index) {
    char name[32];
    std::snprintf(name, sizeof name, "tile_%02d.hevc", index);
    auto stream = read_stream(std::string(folder) + "/" + name);
    if (stream.empty()) break;
    streams.push_back(std::move(stream));
  }
  if (streams.empty()) {
    state.SkipWithError("no tiles: set HEVC_BENCH_TILES");
    return;
  }
  std::vector<std::vector<NalUnit>> units;
  for (const auto& stream : streams) units.push_back(split_annexb(stream));
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    for (const auto& tile : units) {
      const std::uint64_t decoded = decode_first_picture(state, tile);
      if (decoded == 0) return;
      pixels += decoded;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(pixels));
}
BENCHMARK(BM_DecodeTiles)->Unit(benchmark::kMillisecond);

// A block of log2 size range(0) whose first range(1) × range(1) coefficients are
// nonzero (the low frequencies a coded block mostly holds), DST for 4 × 4 when range(2).
void BM_InverseTransform(benchmark::State& state) {
  const auto log2_size = static_cast<std::uint8_t>(state.range(0));
  const int extent = static_cast<int>(state.range(1));
  const bool dst = state.range(2) != 0;
  const int size = 1 << log2_size;
  ResidualBlock source;
  std::uint32_t seed = 7;
  for (int y = 0; y < extent; ++y) {
    for (int x = 0; x < extent; ++x) {
      seed = seed * 1664525 + 1013904223;
      source.coefficients[y * size + x] = static_cast<std::int16_t>((seed >> 20) % 512 - 256);
    }
  }
  source.log2TrafoSize = log2_size;
  source.LastSignificantCoeffX = static_cast<std::uint32_t>(extent - 1);
  source.LastSignificantCoeffY = static_cast<std::uint32_t>(extent - 1);
  source.column_end = static_cast<std::uint8_t>((extent + 3) & ~3);
  source.row_end = source.column_end;
  ResidualBlock block = source;
  for (auto _ : state) {
    std::copy_n(source.coefficients.begin(), size * size, block.coefficients.begin());
    inverse_transform_block(block, 8, dst);
    benchmark::DoNotOptimize(block.coefficients.data());
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_InverseTransform)
    ->Args({2, 4, 1})
    ->Args({2, 4, 0})
    ->Args({3, 4, 0})
    ->Args({3, 8, 0})
    ->Args({4, 4, 0})
    ->Args({4, 16, 0})
    ->Args({5, 4, 0})
    ->Args({5, 32, 0});

// Intra prediction of a block of log2 size range(0) with mode range(1) in the middle of
// an 8-bit plane whose neighbours are all available.
void BM_IntraPredict(benchmark::State& state) {
  const int log2_size = static_cast<int>(state.range(0));
  const auto mode = static_cast<unsigned>(state.range(1));
  const int size = 1 << log2_size;
  std::vector<std::uint8_t> samples(256 * 256);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>((i * 7 + i / 256 * 3) & 0xFF);
  PlaneView<std::uint8_t> plane{samples.data(), 256, 256, 256};
  const IntraAvailability all{true, true, true, true, true};
  IntraReferences<std::uint8_t> references;
  for (auto _ : state) {
    build_intra_references(plane, 64, 64, log2_size, 8, all, references);
    filter_intra_references(references, mode, true, 0, 8);
    std::uint8_t* destination = plane.at(64, 64);
    if (mode == 0) {
      predict_intra_planar(destination, plane.stride, references);
    } else if (mode == 1) {
      predict_intra_dc(destination, plane.stride, references, true);
    } else {
      predict_intra_angular(destination, plane.stride, references, mode, 0, 255);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_IntraPredict)->ArgsProduct({{2, 3, 4, 5}, {0, 1, 2, 10, 18, 23, 26, 34}});

}  // namespace
