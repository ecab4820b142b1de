// The whole reader on a 24-megapixel PNG, as a child process, against the floor of the work
// any reader of that photo must do.
//
// Each iteration runs the reader once (standard input the photo's file, standard output a
// file) and takes its wall time, CPU time and peak resident set from wait4 (the peak through
// the tests' small launcher: a child spawned straight from the benchmark would begin its
// peak at the benchmark's own size, photo included); then, in this
// process on one thread, the floor: libpng's bare decode of the same file, its rows cut into
// 256 x 256 tiles (byte planes for 16-bit samples), LZ4_compress_default of each tile and a
// nettle SHA-256 of each compressed block. The iteration time is the reader's wall time.
//
// Targets: reader time at most 1.2 x the floor's; peak resident set at most the decoded
// photo (its stored tiles) + libpng's row + the 256-row band + 64 MiB. The counters give
// both times and their ratios, the peak, the target and the sizes behind it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <nettle/sha2.h>
#include <png.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/import_timing.h"
#include "bench/png_photo.h"

extern char** environ;

namespace quib {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTileSide = 256;
constexpr std::size_t kTilePixels = kTileSide * kTileSide;
constexpr double kMiB = 1024.0 * 1024.0;

// What the floor pass measured besides its time.
struct FloorSizes {
  std::uint64_t decoded_bytes = 0;  // the photo's samples, uncompressed
  std::uint64_t stored_bytes = 0;   // its tiles' LZ4 blocks
  std::uint64_t row_bytes = 0;
  std::uint64_t band_bytes = 0;
};

// Cuts a band of up to 256 rows into tiles, compresses and digests each one.
class TileFloor {
 public:
  TileFloor(std::size_t pixel_bytes, std::size_t sample_bytes)
      : pixel_bytes_(pixel_bytes),
        sample_bytes_(sample_bytes),
        tile_(pixel_bytes * kTilePixels),
        planes_(tile_.size()),
        block_(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(tile_.size())))) {}

  void encode_band(const std::vector<std::uint8_t>& band, std::size_t width, std::size_t rows) {
    std::size_t stride = width * pixel_bytes_;
    for (std::size_t left = 0; left < width; left += kTileSide) {
      std::size_t span = std::min(kTileSide, width - left) * pixel_bytes_;
      if (span < kTileSide * pixel_bytes_ || rows < kTileSide) std::fill(tile_.begin(), tile_.end(), 0);
      for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(tile_.data() + y * kTileSide * pixel_bytes_, band.data() + y * stride + left * pixel_bytes_, span);
      encode_tile();
    }
  }

  std::uint64_t stored_bytes() const { return stored_bytes_; }

 private:
  void encode_tile() {
    const std::vector<std::uint8_t>* samples = &tile_;
    if (sample_bytes_ > 1) {
      for (std::size_t p = 0; p < kTilePixels; ++p)
        for (std::size_t k = 0; k < pixel_bytes_; ++k) planes_[k * kTilePixels + p] = tile_[p * pixel_bytes_ + k];
      samples = &planes_;
    }
    int length = LZ4_compress_default(reinterpret_cast<const char*>(samples->data()),
                                      reinterpret_cast<char*>(block_.data()), static_cast<int>(samples->size()),
                                      static_cast<int>(block_.size()));
    if (length <= 0) throw std::runtime_error("LZ4 compression failed");
    sha256_ctx sha;
    sha256_init(&sha);
    sha256_update(&sha, static_cast<std::size_t>(length), block_.data());
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&sha, sizeof digest, digest);
    benchmark::DoNotOptimize(digest);
    stored_bytes_ += static_cast<std::uint64_t>(length);
  }

  std::size_t pixel_bytes_;
  std::size_t sample_bytes_;
  std::vector<std::uint8_t> tile_;
  std::vector<std::uint8_t> planes_;
  std::vector<std::uint8_t> block_;
  std::uint64_t stored_bytes_ = 0;
};

// Rows decoded into a band of 256, every full band and the last one cut into tiles.
class BandFloor {
 public:
  explicit BandFloor(const bench::PngRowShape& shape)
      : shape_(shape), band_(shape.row_bytes * kTileSide), tiles_(shape.row_bytes / shape.width, shape.sample_bytes) {}

  std::uint8_t* into(std::size_t y) { return band_.data() + (y % kTileSide) * shape_.row_bytes; }

  void done(std::size_t y) {
    if (y % kTileSide == kTileSide - 1 || y + 1 == shape_.height) tiles_.encode_band(band_, shape_.width, y % kTileSide + 1);
  }

  FloorSizes sizes() const {
    return {.decoded_bytes = std::uint64_t{shape_.row_bytes} * shape_.height,
            .stored_bytes = tiles_.stored_bytes(),
            .row_bytes = shape_.row_bytes,
            .band_bytes = band_.size()};
  }

 private:
  bench::PngRowShape shape_;
  std::vector<std::uint8_t> band_;
  TileFloor tiles_;
};

// libpng's decode of the file, 16-bit samples little-endian as tiles hold them, into tiles.
FloorSizes floor_pass(const std::vector<std::uint8_t>& file) {
  return bench::decode_png_rows(file, true, [](const bench::PngRowShape& shape) { return BandFloor(shape); }).sizes();
}

// One run of the reader as a child process.
struct ReaderRun {
  bench::Elapsed elapsed;
  double peak_rss_bytes = 0;
  std::uint64_t reply_bytes = 0;
};

class ReaderFiles {
 public:
  explicit ReaderFiles(const std::vector<std::uint8_t>& photo) {
    fs::path base = fs::temp_directory_path() / ("quib_reader_bench_" + std::to_string(getpid()));
    input_ = base.string() + ".png";
    output_ = base.string() + ".reply";
    error_ = base.string() + ".err";
    report_ = base.string() + ".rss";
    std::ofstream(input_, std::ios::binary).write(reinterpret_cast<const char*>(photo.data()),
                                                  static_cast<std::streamsize>(photo.size()));
  }
  ~ReaderFiles() {
    for (const std::string& path : {input_, output_, error_, report_}) fs::remove(path);
  }
  ReaderFiles(const ReaderFiles&) = delete;
  ReaderFiles& operator=(const ReaderFiles&) = delete;

  ReaderRun run() const {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input_.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, error_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 3, report_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string launcher = QUIB_PEAK_RSS_LAUNCHER_PATH;
    // Ample limits: the run is bounded by the photo, not by its arguments.
    std::vector<std::string> arguments = {launcher, QUIB_READER_PATH, "17179869184", "17179869184", "131072"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + launcher + ": " + std::strerror(spawned));
    int launched = 0;
    // The launcher's usage includes the reader's CPU time, which it waited for.
    rusage usage{};
    if (wait4(pid, &launched, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = -1;
    long peak_kib = 0;
    std::ifstream(report_) >> status >> peak_kib;
    check_reply(launched == 0 ? status : -1);
    double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return {.elapsed = {wall, cpu},
            .peak_rss_bytes = static_cast<double>(peak_kib) * 1024,
            .reply_bytes = fs::file_size(output_)};
  }

 private:
  static double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
  }

  // A reply is exit code 0 and a status byte 0 followed by the package.
  void check_reply(int status) const {
    std::ifstream reply(output_, std::ios::binary);
    int status_byte = reply.get();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && status_byte == 0) return;
    std::ifstream error(error_);
    throw std::runtime_error("the reader failed: " +
                             std::string(std::istreambuf_iterator<char>(error), std::istreambuf_iterator<char>()));
  }

  std::string input_, output_, error_, report_;
};

void measure_reader(benchmark::State& state, const std::vector<std::uint8_t>& photo) {
  ReaderFiles files(photo);
  bench::Elapsed floor, reader;
  FloorSizes sizes;
  double peak_rss = 0;
  std::uint64_t reply_bytes = 0;
  for (auto _ : state) {
    try {
      floor += bench::time_call([&] { sizes = floor_pass(photo); });
      ReaderRun run = files.run();
      reader += run.elapsed;
      peak_rss = std::max(peak_rss, run.peak_rss_bytes);
      reply_bytes = run.reply_bytes;
      state.SetIterationTime(run.elapsed.wall);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      return;
    }
  }
  double rss_target = static_cast<double>(sizes.stored_bytes + sizes.row_bytes + sizes.band_bytes) + 64 * kMiB;
  state.counters["floor_ms"] = bench::average_ms(floor.wall);
  state.counters["reader_ms"] = bench::average_ms(reader.wall);
  state.counters["floor_cpu_ms"] = bench::average_ms(floor.cpu);
  state.counters["reader_cpu_ms"] = bench::average_ms(reader.cpu);
  state.counters["ratio"] = reader.wall / floor.wall;
  state.counters["cpu_ratio"] = reader.cpu / floor.cpu;
  state.counters["peak_rss_mib"] = peak_rss / kMiB;
  state.counters["rss_target_mib"] = rss_target / kMiB;
  state.counters["decoded_mib"] = static_cast<double>(sizes.decoded_bytes) / kMiB;
  state.counters["stored_mib"] = static_cast<double>(sizes.stored_bytes) / kMiB;
  state.counters["reply_mib"] = static_cast<double>(reply_bytes) / kMiB;
}

void BM_ReaderRgb8(benchmark::State& state) {
  static const std::vector<std::uint8_t> photo = bench::encode_photo(PNG_COLOR_TYPE_RGB, 8);
  measure_reader(state, photo);
}

void BM_ReaderRgba16(benchmark::State& state) {
  static const std::vector<std::uint8_t> photo = bench::encode_photo(PNG_COLOR_TYPE_RGBA, 16);
  measure_reader(state, photo);
}

BENCHMARK(BM_ReaderRgb8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReaderRgba16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace quib
