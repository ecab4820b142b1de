// Reading TIFF-structured data in the fixtures: each directory reader alone (the TIFF
// importer's first directory and Exif block, the Exif of a JPEG segment, a JPEG's MPF index)
// and the whole imports of the small TIFF and JPEG files that carry them, where the readers'
// share is largest. The TIFF importer's first directory also in the photos of
// tools/make_hostile_files.py whose directory holds 100, 10000 and 65535 entries: its time
// should grow with the entries and no faster.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/import_timing.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-photo/photo/jpeg/jpeg_io.h"
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"
#include "layer-photo/photo/jpeg/jpeg_segment_signatures.h"
#include "layer-photo/photo/jpeg/mpf_directory.h"
#include "layer-photo/photo/tiff/tiff_directory.h"
#include "layer-photo/photo/tiff/tiff_io.h"
#include "tests/support/memory_file.h"

namespace quib {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file's bytes, read once.
const Bytes& file_bytes(const std::string& path) {
  static std::map<std::string, Bytes> files;
  auto [found, added] = files.try_emplace(path);
  if (added) {
    std::ifstream in(path, std::ios::binary);
    found->second.assign(std::istreambuf_iterator<char>(in), {});
    if (found->second.empty()) throw std::runtime_error("missing file " + path);
  }
  return found->second;
}

// A file of tests/fixtures.
const Bytes& fixture(const std::string& name) {
  return file_bytes(std::string(QUIB_SOURCE_DIR) + "/tests/fixtures/" + name);
}

// A photo of tools/make_hostile_files.py, written into the build.
const Bytes& hostile_file(const std::string& name) {
  return file_bytes(std::string(QUIB_HOSTILE_FILES_DIR) + "/" + name);
}

// The MPF index of a JPEG: the payload of its MPF segment after the signature.
Bytes mpf_index(const Bytes& jpeg) {
  JpegMarkerScan scan = scan_jpeg_markers(jpeg).value();
  for (const JpegSegment& segment : scan.segments)
    if (segment_starts_with(segment, jpeg_signature::kApp2, jpeg_signature::kMpf))
      return Bytes(segment.data.begin() + jpeg_signature::kMpf.size(), segment.data.end());
  throw std::runtime_error("no MPF segment");
}

BufferedReader memory_reader(const Bytes& bytes) { return BufferedReader(std::make_unique<MemoryFile>(bytes)); }

void read_directories(benchmark::State& state, const Bytes& file) {
  BufferedReader input = memory_reader(file);
  for (auto _ : state) benchmark::DoNotOptimize(read_tiff_directory(input, 0).value().width);
}

void BM_TiffDirectory(benchmark::State& state, const char* name) { read_directories(state, fixture(name)); }

void BM_HostileTiffDirectory(benchmark::State& state, const char* name) { read_directories(state, hostile_file(name)); }

void BM_TiffExifBlock(benchmark::State& state, const char* name) {
  const Bytes& file = fixture(name);
  BufferedReader input = memory_reader(file);
  for (auto _ : state) benchmark::DoNotOptimize(read_exif_block(input, 0, file.size()).value().ifd0.size());
}

void BM_ReadExif(benchmark::State& state, const char* name) {
  const Bytes& block = fixture(name);
  for (auto _ : state) {
    ExifReading reading = read_exif(block);
    benchmark::DoNotOptimize(reading.placement.value().orientation);
    benchmark::DoNotOptimize(reading.data.value().ifd0.size());
  }
}

void BM_MpfDirectory(benchmark::State& state, const char* name) {
  const Bytes index = mpf_index(fixture(name));
  for (auto _ : state) benchmark::DoNotOptimize(parse_mpf_directory(index).value().size());
}

void BM_Import(benchmark::State& state, PhotoImporter importer, const char* name) {
  const Bytes& file = fixture(name);
  for (auto _ : state) state.SetIterationTime(bench::time_import(importer, file).wall);
}

BENCHMARK_CAPTURE(BM_TiffDirectory, classic, "tiff/metadata.tif");
BENCHMARK_CAPTURE(BM_TiffDirectory, bigtiff, "tiff/bigtiff.tif");
BENCHMARK_CAPTURE(BM_HostileTiffDirectory, entries_100, "tiff_entries_100.tif");
BENCHMARK_CAPTURE(BM_HostileTiffDirectory, entries_10000, "tiff_entries_10000.tif");
BENCHMARK_CAPTURE(BM_HostileTiffDirectory, entries_65535, "tiff_entries_65535.tif");
BENCHMARK_CAPTURE(BM_HostileTiffDirectory, repeated_tag_65535, "tiff_repeated_tag_65535.tif");
BENCHMARK_CAPTURE(BM_TiffExifBlock, classic, "tiff/metadata.tif");
BENCHMARK_CAPTURE(BM_ReadExif, little_endian, "metadata/exif_le.exif");
BENCHMARK_CAPTURE(BM_ReadExif, big_endian, "metadata/exif_be.exif");
BENCHMARK_CAPTURE(BM_MpfDirectory, gain_map, "jpeg/gainmap_after_thumbnail.jpg");
BENCHMARK_CAPTURE(BM_Import, tiff_with_exif, import_tiff, "tiff/metadata.tif")->UseManualTime();
BENCHMARK_CAPTURE(BM_Import, bigtiff, import_tiff, "tiff/bigtiff.tif")->UseManualTime();
BENCHMARK_CAPTURE(BM_Import, jpeg_with_exif, import_jpeg, "jpeg/exif_resolution.jpg")->UseManualTime();
BENCHMARK_CAPTURE(BM_Import, jpeg_with_mpf, import_jpeg, "jpeg/gainmap_after_thumbnail.jpg")->UseManualTime();

}  // namespace
}  // namespace quib
