// Importing a 24-megapixel lossy WebP (quality 80) from memory against a bare libwebp decode
// of the same file into one RGB buffer and the source builder over the same rows (the tile
// path), measured in the same run. The target is a ratio import / (bare decode + tile path)
// of at most 1.3.

#include <benchmark/benchmark.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <stdexcept>
#include <vector>

#include "bench/rgb8_import.h"
#include "layer-photo/photo/webp/webp_io.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

std::vector<std::uint8_t> encode_photo() {
  std::vector<std::uint8_t> picture = bench::photo_rgb8(kWidth, kHeight);
  std::uint8_t* output = nullptr;
  std::size_t size = WebPEncodeRGB(picture.data(), kWidth, kHeight, kWidth * 3, 80, &output);
  if (size == 0) throw std::runtime_error("WebP encoding failed");
  std::vector<std::uint8_t> file(output, output + size);
  WebPFree(output);
  return file;
}

// libwebp alone with its default settings: the whole picture into one buffer.
std::vector<std::uint8_t> bare_decode(const std::vector<std::uint8_t>& file) {
  std::vector<std::uint8_t> picture(std::size_t{kWidth} * kHeight * 3);
  if (!WebPDecodeRGBInto(file.data(), file.size(), picture.data(), picture.size(), kWidth * 3))
    throw std::runtime_error("WebP decoding failed");
  return picture;
}

void BM_ImportLossy(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo();
  bench::measure_rgb8_import(state, import_webp, file, kWidth, kHeight, bare_decode);
}

BENCHMARK(BM_ImportLossy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
