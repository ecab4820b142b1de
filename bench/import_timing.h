#pragma once

// Timing shared by the import benchmarks: wall and thread CPU time of one call, and the
// counters that set an import against a bare decode measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <ctime>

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

// Average milliseconds of both, and their ratios import / bare, in wall and CPU time.
inline void report_against_bare(benchmark::State& state, const Elapsed& bare, const Elapsed& import,
                                std::size_t file_bytes) {
  auto average_ms = [](double seconds) {
    return benchmark::Counter(seconds * 1000, benchmark::Counter::kAvgIterations);
  };
  state.counters["bare_ms"] = average_ms(bare.wall);
  state.counters["import_ms"] = average_ms(import.wall);
  state.counters["bare_cpu_ms"] = average_ms(bare.cpu);
  state.counters["import_cpu_ms"] = average_ms(import.cpu);
  state.counters["ratio"] = import.wall / bare.wall;
  state.counters["cpu_ratio"] = import.cpu / bare.cpu;
  state.counters["file_MB"] = static_cast<double>(file_bytes) / 1e6;
}

}  // namespace quib::bench
