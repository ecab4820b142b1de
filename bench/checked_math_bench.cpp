#include <benchmark/benchmark.h>

#include "layer-core/base/checked_math.h"

// A baseline for the cost of checked size arithmetic in hot loops.
static void BM_SizeProduct(benchmark::State& state) {
  std::uint64_t width = 6000, height = 4000;
  for (auto _ : state) {
    benchmark::DoNotOptimize(width);
    benchmark::DoNotOptimize(quib::size_mul(width, height, 4, 2));
  }
}
BENCHMARK(BM_SizeProduct);
