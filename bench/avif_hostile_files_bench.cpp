// Importing the AVIF files of tools/make_hostile_files.py whose metadata fills the records a
// container may hold, or whose still holds as many frames as one may, each against the plain
// file of the same picture in the same run: the small 64 x 64 file, the grid without what was
// added to it, or the one frame. The iteration time is the
// hostile file's import; the counters give both imports and their ratio, hostile / plain,
// which stays near 1 when the work grows with the file and no faster.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/import_timing.h"
#include "layer-photo/photo/heif/heif_io.h"

namespace quib {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hostile_file(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(QUIB_HOSTILE_FILES_DIR) / name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path.string() + " is missing: build the hostile_files target");
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void BM_ImportHostileAvif(benchmark::State& state, const std::string& name, const std::string& plain_name) {
  const Bytes file = hostile_file(name);
  const Bytes plain = hostile_file(plain_name);
  bench::Elapsed plain_import, import;
  for (auto _ : state) {
    plain_import += bench::time_import(import_heif, plain);
    const bench::Elapsed this_import = bench::time_import(import_heif, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  state.counters["plain_ms"] = bench::average_ms(plain_import.wall);
  state.counters["import_ms"] = bench::average_ms(import.wall);
  state.counters["ratio"] = import.wall / plain_import.wall;
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

#define HOSTILE_AVIF(case_name, name, plain_name)                                                 \
  BENCHMARK_CAPTURE(BM_ImportHostileAvif, case_name, std::string(name), std::string(plain_name)) \
      ->UseManualTime()                                                                          \
      ->Unit(benchmark::kMillisecond)                                                            \
      ->Iterations(3)

HOSTILE_AVIF(items_references, "avif_4096_items_61400_references.avif", "avif_small.avif");
HOSTILE_AVIF(tone_maps_groups, "avif_4093_tone_maps_64_alternative_groups.avif", "avif_small.avif");
HOSTILE_AVIF(grid_auxiliary_references, "avif_grid_4032_tiles_37000_auxiliary_references.avif",
             "avif_grid_4032_tiles.avif");
HOSTILE_AVIF(grid_tile_of_16_mib, "avif_grid_4096_tiles_of_16_mib.avif", "avif_grid_4096_tiles.avif");
HOSTILE_AVIF(exif_references, "avif_32700_exif_references.avif", "avif_small.avif");
HOSTILE_AVIF(unreadable_xmp_references, "avif_16700_unreadable_xmp_references.avif", "avif_small.avif");
HOSTILE_AVIF(frame_shown_16_times, "avif_frame_with_grain_shown_16_times.avif", "avif_frame_with_grain.avif");

}  // namespace
}  // namespace quib
