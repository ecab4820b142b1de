// Converting a decoded 6000 × 4000 4:2:0 picture to RGBA rows, as the HEIF/AVIF import does
// for every shown row: the whole-row conversion, then the row packed with the picture's alpha
// (one byte a sample at 8 bits, 16-bit little-endian samples widened from 10 bits). The per-pixel
// form runs beside it for comparison. Counters: megapixels per second.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

// A photo-like picture: smooth luma and chroma with grain, opaque.
YuvImage photo_image(std::uint8_t depth) {
  Result<YuvImage> allocated = allocate_yuv_image(kWidth, kHeight, ~std::uint64_t{0});
  if (!allocated) throw std::runtime_error(allocated.error());
  YuvImage image = std::move(*allocated);
  image.code_points = {1, 13, 1, false};
  image.chroma_layout = ChromaLayout::Yuv420;
  image.bit_depth = depth;
  image.chroma_sample_position = ChromaSamplePosition::Center;
  const int scale = 1 << (depth - 8);
  std::mt19937 noise(1);
  std::uniform_int_distribution<int> grain(-6, 6);
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const int luma =
          static_cast<int>(126 + 90 * std::sin(x * 0.002) * std::cos(y * 0.003)) + grain(noise);
      const std::uint32_t cx = x & ~1u;
      const std::uint32_t cy = y & ~1u;
      const int cb = static_cast<int>(128 + 40 * std::sin(cx * 0.001 + cy * 0.002));
      const int cr = static_cast<int>(128 + 40 * std::cos(cx * 0.0015 - cy * 0.001));
      image.row(y)[x] = {
          static_cast<std::uint16_t>(luma * scale), static_cast<std::uint16_t>(cb * scale),
          static_cast<std::uint16_t>(cr * scale), static_cast<std::uint16_t>((1 << depth) - 1)};
    }
  }
  return image;
}

// The pixel rule's 16-bit widening of 10-bit codes, (v × 65535 + 511) / 1023, as a table.
struct Widening {
  std::array<std::uint16_t, 1024> codes;
  Widening() {
    for (std::uint32_t v = 0; v < codes.size(); ++v)
      codes[v] = static_cast<std::uint16_t>((v * 65535 + 511) / 1023);
  }
};

void widen_row(const YuvImage& image, std::uint32_t y, std::span<const RgbSamples> rgb,
               std::vector<std::uint8_t>& out) {
  static const Widening widening;
  const auto alpha = image.row(y);
  auto* wide = reinterpret_cast<std::uint16_t*>(out.data());
  for (std::size_t x = 0; x < rgb.size(); ++x) {
    wide[4 * x] = widening.codes[rgb[x][0]];
    wide[4 * x + 1] = widening.codes[rgb[x][1]];
    wide[4 * x + 2] = widening.codes[rgb[x][2]];
    wide[4 * x + 3] = widening.codes[alpha[x].alpha];
  }
}

// The pixel rule's packing: 8-bit samples as bytes with the picture's alpha, 10-bit ones
// widened to 16 bits.
void pack_row(const YuvImage& image, std::uint32_t y, std::span<const RgbSamples> rgb,
              std::vector<std::uint8_t>& out) {
  if (image.bit_depth == 10) return widen_row(image, y, rgb, out);
  const auto alpha = image.row(y);
  for (std::size_t x = 0; x < rgb.size(); ++x) {
    std::uint8_t* pixel = out.data() + 4 * x;
    pixel[0] = static_cast<std::uint8_t>(rgb[x][0]);
    pixel[1] = static_cast<std::uint8_t>(rgb[x][1]);
    pixel[2] = static_cast<std::uint8_t>(rgb[x][2]);
    pixel[3] = static_cast<std::uint8_t>(alpha[x].alpha);
  }
}

void convert(benchmark::State& state, bool whole_rows) {
  const auto depth = static_cast<std::uint8_t>(state.range(0));
  static YuvImage images[2] = {photo_image(8), photo_image(10)};
  const YuvImage& image = images[depth == 8 ? 0 : 1];
  const YuvConversion conversion =
      yuv_matrix_coefficients(image.code_points, image.chroma_layout).value();
  std::vector<RgbSamples> rgb(kWidth);
  std::vector<std::uint8_t> row(std::size_t{kWidth} * 4 * (depth == 8 ? 1 : 2));
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      if (whole_rows) {
        yuv_row_to_rgb(conversion, image, y, 0, depth, rgb);
      } else {
        for (std::uint32_t x = 0; x < kWidth; ++x)
          rgb[x] = yuv_sample_to_rgb_same_depth(conversion, image, x, y);
      }
      pack_row(image, y, rgb, row);
      benchmark::DoNotOptimize(row.data());
    }
  }
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6,
                                              benchmark::Counter::kIsIterationInvariantRate);
}

void BM_YuvRowsToRgba(benchmark::State& state) { convert(state, true); }
void BM_YuvPixelsToRgba(benchmark::State& state) { convert(state, false); }

BENCHMARK(BM_YuvRowsToRgba)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YuvPixelsToRgba)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quib
