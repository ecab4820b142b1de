// The document model's checks at the sizes they are limited to: the topology of 65,536
// objects, and a 4096 x 4096 selection coverage checked and cut into compressed chunks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "layer-core/authored/authored_topology.h"
#include "layer-core/selection/selection_coverage.h"

namespace quib {
namespace {

AuthoredIdentity numbered(std::uint32_t number) {
  AuthoredIdentity made;
  for (int i = 0; i < 4; ++i) made.bytes[i] = static_cast<std::uint8_t>(number >> (24 - 8 * i));
  return made;
}

// One composition, its stack of paint layers and one output: 65,536 nodes in all.
AuthoredGraph layered_graph() {
  AuthoredGraph graph;
  const AuthoredIdentity composition = numbered(1), stack = numbered(2), output = numbered(3);
  std::vector<AuthoredIdentity> entries;
  for (std::uint32_t layer = 0; layer < 32766; ++layer) {
    const AuthoredIdentity occurrence = numbered(10 + 2 * layer), paint = numbered(11 + 2 * layer);
    graph.nodes[occurrence] = occurrence_node(ContentEdgeKind::Paint, paint, std::nullopt);
    graph.nodes[paint] = paint_source_node(std::nullopt);
    entries.push_back(occurrence);
  }
  graph.nodes[composition] = composition_node(stack);
  graph.nodes[stack] = stack_node(std::move(entries));
  graph.nodes[output] = output_node(composition);
  graph.outputs = {output};
  graph.default_output = output;
  return graph;
}

void TopologyOf65536Objects(benchmark::State& state) {
  const AuthoredGraph graph = layered_graph();
  for (auto _ : state) benchmark::DoNotOptimize(validate_authored_topology(graph, numbered(1), kTopologyLimits));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(graph.nodes.size()));
}
BENCHMARK(TopologyOf65536Objects)->Unit(benchmark::kMillisecond);

// A soft disc of 8-bit samples filling most of a 4096 x 4096 coverage.
std::shared_ptr<const SelectionCoverage> disc_coverage() {
  constexpr std::uint32_t kSide = 4096;
  std::vector<std::uint32_t> words(std::size_t{kSide} * kSide / 4);
  for (std::uint32_t y = 0; y < kSide; ++y)
    for (std::uint32_t x = 0; x < kSide; ++x) {
      const double dx = x - 2048.0, dy = y - 2048.0;
      const double inside = 2000.0 - std::sqrt(dx * dx + dy * dy);
      const auto sample = static_cast<std::uint32_t>(std::clamp(inside, 0.0, 255.0));
      words[std::size_t{y} * (kSide / 4) + x / 4] |= sample << (8 * (x % 4));
    }
  return std::make_shared<const SelectionCoverage>(std::make_shared<const std::vector<std::uint32_t>>(std::move(words)),
                                                   kSide, kSide, CoverageBounds{48, 48, 4048, 4048},
                                                   CoverageDepth::U8);
}

void CoverageCheckAndChunks(benchmark::State& state) {
  const std::shared_ptr<const SelectionCoverage> pattern = disc_coverage();
  for (auto _ : state) {
    // A fresh coverage each time: both results are computed once per coverage.
    SelectionCoverage coverage(pattern->samples(), pattern->width(), pattern->height(), pattern->bounds(),
                               pattern->depth());
    benchmark::DoNotOptimize(check_selection_coverage(coverage));
    benchmark::DoNotOptimize(coverage_chunk_bytes(coverage).size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(pattern->samples()->size() * 4));
}
BENCHMARK(CoverageCheckAndChunks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quib
