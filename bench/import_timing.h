#pragma once

// Timing shared by the import benchmarks: wall and thread CPU time of one call, an import
// timed alone, and the counters that set an import against a bare decode (and the tile path)
// measured in the same run. The whole import runs on the calling thread, page faults
// included, so the thread CPU time is the steadier figure on a shared machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "layer-photo/photo/photo_importer.h"
#include "tests/support/memory_file.h"

namespace quib::bench {

// Wall and thread CPU seconds of one call.
struct Elapsed {
  double wall = 0;
  double cpu = 0;

  Elapsed& operator+=(const Elapsed& other) {
    wall += other.wall;
    cpu += other.cpu;
    return *this;
  }
};

inline double thread_cpu_seconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Call>
Elapsed time_call(Call&& call) {
  auto wall_start = std::chrono::steady_clock::now();
  double cpu_start = thread_cpu_seconds();
  call();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count(),
          thread_cpu_seconds() - cpu_start};
}

// An importer over a file in memory with ample limits; the input is made before the clock
// starts and the result released after it stops.
inline Elapsed time_import(PhotoImporter importer, const std::vector<std::uint8_t>& file) {
  PhotoDecoderArguments arguments{.max_decoded_bytes = 1ull << 34, .codec_memory_budget = 1ull << 34,
                                  .max_dimension = 131072};
  CancelFlag cancel;
  ImportRequest request{.input = BufferedReader(std::make_unique<MemoryFile>(file)),
                        .arguments = arguments,
                        .limits = import_limits_from_arguments(arguments),
                        .cancel = cancel};
  std::optional<Result<PhotoImport>> imported;
  Elapsed elapsed = time_call([&] { imported = importer(std::move(request)); });
  if (!*imported) throw std::runtime_error(imported->error());
  benchmark::DoNotOptimize((*imported)->decoded_source.tiles.size());
  return elapsed;
}

// Per-iteration milliseconds of a total, as a benchmark counter.
inline benchmark::Counter average_ms(double seconds) {
  return benchmark::Counter(seconds * 1000, benchmark::Counter::kAvgIterations);
}

// Average milliseconds of both, and their ratios import / bare, in wall and CPU time.
inline void report_against_bare(benchmark::State& state, const Elapsed& bare, const Elapsed& import,
                                std::size_t file_bytes) {
  state.counters["bare_ms"] = average_ms(bare.wall);
  state.counters["import_ms"] = average_ms(import.wall);
  state.counters["bare_cpu_ms"] = average_ms(bare.cpu);
  state.counters["import_cpu_ms"] = average_ms(import.cpu);
  state.counters["ratio"] = import.wall / bare.wall;
  state.counters["cpu_ratio"] = import.cpu / bare.cpu;
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
}

// The same with the tile path over the same rows: ratios import / (bare + tiles).
inline void report_against_bare_and_tiles(benchmark::State& state, const Elapsed& bare, const Elapsed& tiles,
                                          const Elapsed& import, std::size_t file_bytes) {
  report_against_bare(state, bare, import, file_bytes);
  state.counters["tiles_ms"] = average_ms(tiles.wall);
  state.counters["tiles_cpu_ms"] = average_ms(tiles.cpu);
  state.counters["ratio"] = import.wall / (bare.wall + tiles.wall);
  state.counters["cpu_ratio"] = import.cpu / (bare.cpu + tiles.cpu);
}

}  // namespace quib::bench
