/*
 * Times half-float work on one 256 × 256 RGBA float tile: packing whole pixels, converting single
 * values with the dispatched and the portable converter, and checking a tile already stored as
 * little-endian halves.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "layer-core/color/half_float.h"
#include "layer-core/color/hdr_samples.h"

namespace {

// One tile's worth of linear RGBA pixels with values spread over the half range.
std::vector<float> tile_pixels() {
  // 256 × 256 × 4 = 262144 floats.
  std::vector<float> pixels(256 * 256 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i % 4 == 3) ? 1.0f : static_cast<float>(i % 9973) * 0.37f - 100.0f;
  return pixels;
}

void BM_HdrPixelToF16(benchmark::State& state) {
  const std::vector<float> pixels = tile_pixels();
  std::vector<std::uint64_t> packed(pixels.size() / 4);
  for (auto _ : state) {
    for (std::size_t p = 0; p < packed.size(); ++p) {
      const float* rgba = &pixels[p * 4];
      packed[p] = *quib::hdr_pixel_to_f16(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
    benchmark::DoNotOptimize(packed.data());
  }
  // Counts pixels, a quarter of the floats: 65536 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(packed.size()));
}
BENCHMARK(BM_HdrPixelToF16);

// Takes the converter as a template argument so both variants run the same loop.
template <std::uint16_t (*convert)(float)>
void BM_FloatToHalf(benchmark::State& state) {
  const std::vector<float> values = tile_pixels();
  std::vector<std::uint16_t> halves(values.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < values.size(); ++i) halves[i] = convert(values[i]);
    benchmark::DoNotOptimize(halves.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
BENCHMARK(BM_FloatToHalf<quib::float_to_half>)->Name("BM_FloatToHalf/dispatched");
BENCHMARK(BM_FloatToHalf<quib::float_to_half_portable>)->Name("BM_FloatToHalf/portable");

void BM_CheckHalfTile(benchmark::State& state) {
  const std::vector<float> pixels = tile_pixels();
  std::vector<std::uint8_t> bytes;
  for (float value : pixels) {
    const std::uint16_t half = quib::float_to_half(value);
    // Low byte first, then high byte.
    bytes.push_back(static_cast<std::uint8_t>(half & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(half >> 8));
  }
  const quib::PixelDescriptor rgba16{quib::SampleKind::Float, quib::SampleEncoding::Linear,
                                     quib::AlphaMode::Straight, 4, 16};
  for (auto _ : state) benchmark::DoNotOptimize(quib::check_float_samples(rgba16, bytes));
  // Two bytes per sample gives 524288 bytes per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CheckHalfTile);

}  // namespace
