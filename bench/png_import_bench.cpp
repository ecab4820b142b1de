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

#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "bench/png_photo.h"
#include "layer-photo/photo/png/png_io.h"
#include "tests/support/memory_file.h"

namespace quib {
namespace {

using bench::encode_photo;

// libpng alone: every row into one reused buffer.
struct ReusedRow {
  std::vector<std::uint8_t> row;
  std::uint8_t* into(std::size_t) { return row.data(); }
  void done(std::size_t) { benchmark::DoNotOptimize(row.data()); }
};

void bare_decode(const std::vector<std::uint8_t>& file) {
  bench::decode_png_rows(file, false, [](const bench::PngRowShape& shape) {
    return ReusedRow{std::vector<std::uint8_t>(shape.row_bytes)};
  });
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
