// The document side of a reply on a 24-megapixel 8-bit RGB photo (6000 x 4000, 24 x 16
// tiles): placement (two seals and admission with its package dry run), publication and
// capture, then the save plan. Each iteration starts from a fresh decoded photo, so the
// save computes every tile's CRC-32 as the reader's one save does; building the photo is
// not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

#include "bench/rgb8_import.h"
#include "layer-photo/photo_project/photo_placement.h"
#include "layer-core/drawing_publication/capture.h"
#include "layer-core/drawing_publication/published_drawing.h"
#include "layer-core/package_save/save_package.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = 6000;
constexpr std::uint32_t kHeight = 4000;

Capture capture_of(Drawing drawing) {
  const PublishedDrawing published = publish_drawing(std::move(drawing));
  return capture_output(published, 1, CaptureContext{std::make_shared<const std::vector<EffectPhase>>(), 0.0f})
      .value();
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void PlaceCaptureAndSave24Megapixels(benchmark::State& state) {
  const std::vector<std::uint8_t> picture = bench::photo_rgb8(kWidth, kHeight);
  double placement = 0;
  double save = 0;
  for (auto _ : state) {
    state.PauseTiming();
    DecodedSource source = bench::rgb8_source(picture, kWidth, kHeight);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    Drawing drawing = place_photo_in_document(std::move(source), {}, SharedText("Photo"), SampleFormat::U8).value();
    const Capture capture = capture_of(std::move(drawing));
    placement += seconds_since(start);
    start = std::chrono::steady_clock::now();
    CancelFlag cancel;
    Result<PackagePlan> plan = save_package(capture, std::nullopt, cancel);
    save += seconds_since(start);
    if (!plan) throw std::runtime_error(plan.error());
    benchmark::DoNotOptimize(plan->pack_length);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["placement_ms"] = 1000 * placement / iterations;
  state.counters["save_ms"] = 1000 * save / iterations;
}
BENCHMARK(PlaceCaptureAndSave24Megapixels)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
