// The reader on photos whose structures declare many entries (tools/make_hostile_files.py, in
// the build's QUIB_HOSTILE_FILES_DIR) against a small photo of the same format, in one run: a
// hostile photo should cost the reader a few times what the small one costs, in time and in
// memory, whatever it declares.
//
// One benchmark per hostile photo. Each iteration runs the reader on the small photo (for a
// hostile embedded profile, the same photo with a profile of one small table), then on
// the hostile one, and, when READER_BENCH_BASELINE names another build of the reader, that
// reader on the hostile photo (an A/B pair in one run). Whether the reader accepts or refuses
// a photo does not matter here; the label says which it did.
//
// Counters: medians of the wall times (small_ms, hostile_ms, ratio = hostile / small,
// baseline_ms), the largest peak resident sets (small_peak_mib, hostile_peak_mib,
// baseline_peak_mib) and the hostile photo's size (file_kib).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/reader_process.h"

namespace quib {
namespace {

namespace fs = std::filesystem;

// The small photo each hostile one is measured against, by file extension.
const std::map<std::string, fs::path>& small_photos() {
  static const std::map<std::string, fs::path> photos{
      {".png", fs::path(QUIB_HOSTILE_FILES_DIR) / "png_xmp_small.png"},
      {".tif", fs::path(QUIB_HOSTILE_FILES_DIR) / "tiff_entries_100.tif"},
      {".exr", fs::path(QUIB_HOSTILE_FILES_DIR) / "exr_attributes_10.exr"},
      {".webp", fs::path(QUIB_HOSTILE_FILES_DIR) / "webp_chunks_100.webp"},
      {".jpg", fs::path(QUIB_HOSTILE_FILES_DIR) / "jpeg_small.jpg"},
      {".avif", fs::path(QUIB_HOSTILE_FILES_DIR) / "avif_small.avif"},
      {".heic", fs::path(QUIB_HOSTILE_FILES_DIR) / "heic_slices_small.heic"},
  };
  return photos;
}

// Photos whose embedded profile is hostile are measured against the photo whose profile's
// float pipeline is one matrix.
const std::string kProfilePrefix = "png_icc_";
const fs::path kSmallProfilePhoto = fs::path(QUIB_HOSTILE_FILES_DIR) / "png_icc_pipeline_1_matrix.png";

std::optional<fs::path> small_photo_of(const fs::path& hostile) {
  if (hostile.filename().string().starts_with(kProfilePrefix)) return kSmallProfilePhoto;
  auto small = small_photos().find(hostile.extension().string());
  if (small == small_photos().end()) return std::nullopt;
  return small->second;
}

std::optional<std::string> baseline_reader() {
  const char* path = std::getenv("READER_BENCH_BASELINE");
  if (path == nullptr || *path == 0) return std::nullopt;
  return std::string(path);
}

// Times and peaks of one reader on one photo over the iterations.
struct Runs {
  std::vector<double> walls;
  double peak_rss = 0;
  std::string answer;

  void add(const bench::ReaderRun& run) {
    walls.push_back(run.wall);
    peak_rss = std::max(peak_rss, run.peak_rss_bytes);
    answer = run.exit_code == 0 ? "imported" : run.error_text.substr(0, run.error_text.find('\n'));
  }
};

void BM_HostilePhoto(benchmark::State& state, const fs::path& hostile, const fs::path& small) {
  std::optional<std::string> baseline = baseline_reader();
  bench::ReaderFiles small_files(small), hostile_files(hostile);
  Runs small_runs, hostile_runs, baseline_runs;
  for (auto _ : state) {
    small_runs.add(small_files.run(QUIB_READER_PATH));
    bench::ReaderRun run = hostile_files.run(QUIB_READER_PATH);
    hostile_runs.add(run);
    state.SetIterationTime(run.wall);
    if (baseline) baseline_runs.add(hostile_files.run(*baseline));
  }
  state.SetLabel(hostile_runs.answer);
  state.counters["small_ms"] = bench::median(small_runs.walls) * 1000;
  state.counters["hostile_ms"] = bench::median(hostile_runs.walls) * 1000;
  state.counters["ratio"] = bench::median(hostile_runs.walls) / bench::median(small_runs.walls);
  state.counters["small_peak_mib"] = small_runs.peak_rss / bench::kMiB;
  state.counters["hostile_peak_mib"] = hostile_runs.peak_rss / bench::kMiB;
  state.counters["file_kib"] = static_cast<double>(fs::file_size(hostile)) / 1024;
  if (baseline) {
    state.counters["baseline_ms"] = bench::median(baseline_runs.walls) * 1000;
    state.counters["baseline_peak_mib"] = baseline_runs.peak_rss / bench::kMiB;
  }
}

// Every photo of the folder but the small ones, in name order.
bool register_hostile_photos() {
  std::vector<fs::path> hostile;
  for (const fs::directory_entry& entry : fs::directory_iterator(QUIB_HOSTILE_FILES_DIR)) {
    std::optional<fs::path> small = small_photo_of(entry.path());
    if (small && entry.path() != *small) hostile.push_back(entry.path());
  }
  std::ranges::sort(hostile);
  for (const fs::path& path : hostile)
    benchmark::RegisterBenchmark(path.filename().c_str(), BM_HostilePhoto, path, *small_photo_of(path))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  return true;
}

const bool kRegistered = register_hostile_photos();

}  // namespace
}  // namespace quib
