// The whole reader as a child process against the bare decoder of the same photo, on one
// processor, two and all of them.
//
// Photos: a 24-megapixel photo-like PNG (8-bit RGB, and the same picture as 16-bit RGBA) and
// a JPEG (quality 90, 4:2:0) of the 8-bit picture. Before each run the benchmark pins itself
// to the first 1, 2 or all of its processors (sched_setaffinity); the reader it starts
// inherits the set. Each iteration runs, in this order: the bare decode in this process on
// one thread (libpng into one row, or libjpeg-turbo into the whole picture), the reader
// (standard input the photo's file, standard output a file; wall time, and its peak resident
// set through the tests' small launcher, as a child spawned straight from the benchmark
// would begin its peak at the benchmark's own size), and, when READER_BENCH_BASELINE names
// another build of the reader, that reader the same way (an A/B pair in one run).
//
// Counters: medians of the wall times (bare_ms, reader_ms, baseline_ms), their ratios
// (ratio: reader / bare, baseline_ratio: reader / baseline), the peak resident sets and the
// reply's size. Targets: JPEG ratio at most 2.0 on all processors and 3.0 on two; 8-bit PNG
// ratio at most 1.0 on two; on one processor, baseline_ratio at most 1.02 against the build
// before the tile encoders; peak at most the baseline's + two bands + the encoders' buffers.

#include <benchmark/benchmark.h>
#include <png.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/jpeg_photo.h"
#include "bench/png_photo.h"
#include "bench/reader_process.h"

namespace quib {
namespace {

using bench::median;
using bench::ReaderFiles;
using bench::ReaderRun;
using bench::seconds_since;

// A reply is exit code 0 and a status byte 0 followed by the package.
ReaderRun successful(ReaderRun run) {
  if (run.exit_code == 0 && run.status_byte == 0) return run;
  throw std::runtime_error("the reader failed: " + run.error_text);
}

// Pins the calling thread, and so the readers it starts, to the first `count` processors of
// its set (all of them for 0) for one scope.
class PinnedProcessors {
 public:
  explicit PinnedProcessors(int count) {
    if (sched_getaffinity(0, sizeof all_, &all_) != 0) throw std::runtime_error("sched_getaffinity failed");
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && (count == 0 || taken < count); ++cpu)
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &chosen);
        ++taken;
      }
    if (taken < count) throw std::runtime_error("fewer processors than asked for");
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) throw std::runtime_error("sched_setaffinity failed");
    processors_ = taken;
  }
  ~PinnedProcessors() { sched_setaffinity(0, sizeof all_, &all_); }
  int processors() const { return processors_; }

 private:
  cpu_set_t all_;
  int processors_ = 0;
};

// libpng alone: every row decoded into one row buffer, 16-bit samples little-endian as the
// reader keeps them.
struct RowSink {
  explicit RowSink(const bench::PngRowShape& shape) : row(shape.row_bytes) {}
  std::uint8_t* into(std::size_t) { return row.data(); }
  void done(std::size_t) {}
  std::vector<std::uint8_t> row;
};

void bare_png_decode(const std::vector<std::uint8_t>& file) {
  benchmark::DoNotOptimize(
      bench::decode_png_rows(file, true, [](const bench::PngRowShape& shape) { return RowSink(shape); }).row.data());
}

void bare_jpeg_decode(const std::vector<std::uint8_t>& file) {
  benchmark::DoNotOptimize(bench::decode_jpeg_photo(file).data());
}

struct PhotoKind {
  const char* name;
  std::vector<std::uint8_t> (*make)();
  void (*bare_decode)(const std::vector<std::uint8_t>&);
};

const PhotoKind kPhotos[] = {
    {"png_rgb8", [] { return bench::encode_photo(PNG_COLOR_TYPE_RGB, 8); }, bare_png_decode},
    {"png_rgba16", [] { return bench::encode_photo(PNG_COLOR_TYPE_RGBA, 16); }, bare_png_decode},
    {"jpeg_q90", bench::encode_jpeg_photo, bare_jpeg_decode},
};

const std::vector<std::uint8_t>& photo_file(std::size_t kind) {
  static std::vector<std::optional<std::vector<std::uint8_t>>> files(std::size(kPhotos));
  if (!files[kind]) files[kind] = kPhotos[kind].make();
  return *files[kind];
}

std::optional<std::string> baseline_reader() {
  const char* path = std::getenv("READER_BENCH_BASELINE");
  if (path == nullptr || *path == 0) return std::nullopt;
  return std::string(path);
}

// state.range(0): the photo kind; state.range(1): processors (0: all).
void BM_Reader(benchmark::State& state) {
  const PhotoKind& kind = kPhotos[state.range(0)];
  const std::vector<std::uint8_t>& photo = photo_file(static_cast<std::size_t>(state.range(0)));
  std::optional<std::string> baseline = baseline_reader();
  ReaderFiles files(photo);
  std::vector<double> bare, reader, before;
  double peak_rss = 0, baseline_peak_rss = 0;
  std::uint64_t reply_bytes = 0;
  int processors = 0;
  for (auto _ : state) {
    try {
      PinnedProcessors pinned(static_cast<int>(state.range(1)));
      processors = pinned.processors();
      auto start = std::chrono::steady_clock::now();
      kind.bare_decode(photo);
      bare.push_back(seconds_since(start));
      ReaderRun run = successful(files.run(QUIB_READER_PATH));
      reader.push_back(run.wall);
      peak_rss = std::max(peak_rss, run.peak_rss_bytes);
      reply_bytes = run.reply_bytes;
      state.SetIterationTime(run.wall);
      if (baseline) {
        ReaderRun other = successful(files.run(*baseline));
        before.push_back(other.wall);
        baseline_peak_rss = std::max(baseline_peak_rss, other.peak_rss_bytes);
      }
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  state.SetLabel(std::string(kind.name) + ", " + std::to_string(processors) + " processors");
  state.counters["bare_ms"] = median(bare) * 1000;
  state.counters["reader_ms"] = median(reader) * 1000;
  state.counters["ratio"] = median(reader) / median(bare);
  state.counters["peak_rss_mib"] = peak_rss / bench::kMiB;
  state.counters["reply_mib"] = static_cast<double>(reply_bytes) / bench::kMiB;
  if (baseline) {
    state.counters["baseline_ms"] = median(before) * 1000;
    state.counters["baseline_ratio"] = median(reader) / median(before);
    state.counters["baseline_peak_rss_mib"] = baseline_peak_rss / bench::kMiB;
  }
}

BENCHMARK(BM_Reader)
    ->ArgsProduct({{0, 1, 2}, {1, 2, 0}})
    ->ArgNames({"photo", "processors"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
}  // namespace quib
