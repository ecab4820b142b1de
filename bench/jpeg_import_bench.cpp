// Importing a 24-megapixel 4:2:0 JPEG (quality 90) from memory against a bare libjpeg-turbo
// decode of the same file followed by the source builder over the same rows (the tile path).
//
// Each iteration runs the bare decode plus tile path once and the importer once (reading the
// file, the metadata pass, the budget checks, the decode, the tiles). The iteration time is
// the import's wall time; the counters give both sides' wall and thread CPU times and their
// ratios, import / (bare decode + tile path), measured in the same run. The target is a ratio
// of at most 1.3.

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "bench/import_timing.h"
#include "bench/jpeg_photo.h"
#include "layer-photo/photo/jpeg/jpeg_io.h"
#include "tests/support/memory_file.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::uint32_t kWidth = bench::kPhotoWidth;
constexpr std::uint32_t kHeight = bench::kPhotoHeight;
constexpr int kChannels = 3;

// The same rows through the source builder, as the importer pushes them.
void tile_path(const std::vector<std::uint8_t>& picture) {
  ColorDescription description{.icc_profile = std::nullopt,
                               .working_space = WorkingSpace::Srgb,
                               .layout = ChannelLayout::Rgb,
                               .sample_format = SampleFormat::U8,
                               .profile_assumed = true};
  SourceBuilder builder = new_source_builder(kWidth, kHeight, description, 1ull << 34).value();
  std::size_t stride = std::size_t{kWidth} * kChannels;
  for (std::size_t at = 0; at < picture.size(); at += stride)
    if (!push_source_row(builder, std::span(picture).subspan(at, stride))) throw std::runtime_error("tile path failed");
  Result<DecodedSource> source = finish_source(std::move(builder));
  if (!source) throw std::runtime_error(source.error());
  benchmark::DoNotOptimize(source->tiles.size());
}

void BM_ImportYcc420(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = bench::encode_jpeg_photo();
  bench::Elapsed bare;
  bench::Elapsed import;
  for (auto _ : state) {
    bare += bench::time_call([&] { tile_path(bench::decode_jpeg_photo(file)); });
    bench::Elapsed this_import = bench::time_import(import_jpeg, file);
    import += this_import;
    state.SetIterationTime(this_import.wall);
  }
  bench::report_against_bare(state, bare, import, file.size());
}

BENCHMARK(BM_ImportYcc420)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace quib
