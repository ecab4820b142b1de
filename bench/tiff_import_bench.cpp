// Importing a 24-megapixel 8-bit RGB TIFF, LZW-compressed in strips of 64 rows, from memory
// against a bare libtiff decode of the same file (every strip into one picture buffer) and the
// source builder over the same rows (the tile path), measured in the same run. The target is a
// ratio import / (bare decode + tile path) of at most 1.3.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "bench/rgb8_import.h"
#include "layer-photo/photo/tiff/tiff_io.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;
constexpr std::uint32_t kRowsPerStrip = 64;

std::vector<std::uint8_t> encode_photo() {
  std::vector<std::uint8_t> picture = bench::photo_rgb8(kWidth, kHeight);
  std::filesystem::path path = std::filesystem::temp_directory_path() / "quib_tiff_import_bench.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  std::size_t stride = std::size_t{kWidth} * 3;
  for (std::uint32_t y = 0; y < kHeight; ++y)
    if (TIFFWriteScanline(tiff, picture.data() + y * stride, y, 0) < 0) throw std::runtime_error("TIFF encoding failed");
  TIFFClose(tiff);
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  std::filesystem::remove(path);
  return file;
}

// libtiff over the bytes in memory.
struct MemoryTiff {
  const std::vector<std::uint8_t>& file;
  toff_t position = 0;
};

tmsize_t memory_read(thandle_t handle, void* data, tmsize_t size) {
  auto& memory = *static_cast<MemoryTiff*>(handle);
  toff_t left = memory.position < memory.file.size() ? memory.file.size() - memory.position : 0;
  toff_t count = std::min<toff_t>(static_cast<toff_t>(size), left);
  std::copy_n(memory.file.data() + memory.position, count, static_cast<std::uint8_t*>(data));
  memory.position += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t memory_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t memory_seek(thandle_t handle, toff_t offset, int whence) {
  auto& memory = *static_cast<MemoryTiff*>(handle);
  memory.position = whence == SEEK_SET ? offset : whence == SEEK_CUR ? memory.position + offset : memory.file.size() + offset;
  return memory.position;
}
int memory_close(thandle_t) { return 0; }
toff_t memory_size(thandle_t handle) { return static_cast<MemoryTiff*>(handle)->file.size(); }

// libtiff alone: every strip decoded into one picture buffer.
std::vector<std::uint8_t> bare_decode(const std::vector<std::uint8_t>& file) {
  MemoryTiff memory{file};
  TIFF* tiff = TIFFClientOpen("bench", "rm", &memory, memory_read, memory_write, memory_seek, memory_close,
                              memory_size, nullptr, nullptr);
  std::vector<std::uint8_t> picture(std::size_t{kWidth} * kHeight * 3);
  tmsize_t strip_bytes = TIFFStripSize(tiff);
  for (std::uint32_t strip = 0, at = 0; strip < TIFFNumberOfStrips(tiff); ++strip) {
    tmsize_t decoded = TIFFReadEncodedStrip(tiff, strip, picture.data() + at, strip_bytes);
    if (decoded < 0) throw std::runtime_error("TIFF decoding failed");
    at += static_cast<std::uint32_t>(decoded);
  }
  TIFFClose(tiff);
  return picture;
}

void BM_ImportRgbLzwStrips(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = encode_photo();
  bench::measure_rgb8_import(state, import_tiff, file, kWidth, kHeight, bare_decode);
}

BENCHMARK(BM_ImportRgbLzwStrips)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
