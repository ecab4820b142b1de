#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <variant>
#include <vector>

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_encode.h"
#include "layer-photo/icc/source_conversion_plan.h"

// Converting the samples of a 24-megapixel photo into linear values of the document working
// space with the source conversion plans, single-threaded, one 256 × 256 tile at a time.

namespace {

using namespace quib;

constexpr std::int64_t kPhotoPixels = 6000 * 4000;
constexpr std::size_t kTilePixels = 256 * 256;

// The Adobe RGB profile colord-data ships, else the reader's own Adobe RGB profile.
std::vector<std::uint8_t> adobe_rgb_profile() {
  std::ifstream file("/usr/share/color/icc/colord/AdobeRGB1998.icc", std::ios::binary);
  if (file) return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
  return *encode_icc_profile(*named_working_space_profile(WorkingSpace::AdobeRgb));
}

template <typename Sample>
std::vector<Sample> tile_samples() {
  std::vector<Sample> samples(kTilePixels * 3);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<Sample>((i * 2654435761u) >> 7);
  return samples;
}

// Converts a whole photo, one tile of samples at a time, with `convert_pixel(rgb, linear)`,
// and reports the rate in megapixels per second.
template <typename Sample, typename ConvertPixel>
void convert_photos(benchmark::State& state, ConvertPixel&& convert_pixel) {
  const std::vector<Sample> samples = tile_samples<Sample>();
  std::vector<float> linear(kTilePixels * 3);
  for (auto _ : state) {
    for (std::int64_t done = 0; done < kPhotoPixels; done += kTilePixels) {
      const auto pixels =
          static_cast<std::size_t>(std::min<std::int64_t>(kTilePixels, kPhotoPixels - done));
      for (std::size_t p = 0; p < pixels; ++p) convert_pixel(&samples[p * 3], &linear[p * 3]);
      benchmark::DoNotOptimize(linear.data());
    }
  }
  state.counters["megapixels_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kPhotoPixels) / 1e6,
                         benchmark::Counter::kIsRate);
}

// The plan of a source for a document space, when it is of the expected kind.
template <typename Plan>
std::optional<Plan> plan_of_kind(const ColorDescription& source, WorkingSpace document_space) {
  auto plan = plan_source_conversion(source, document_space, false,
                                     RenderingIntent::RelativeColorimetric);
  if (!plan || !std::holds_alternative<Plan>(plan->conversion)) return std::nullopt;
  return std::get<Plan>(std::move(plan->conversion));
}

void BM_AdobeRgbU16ToProPhoto(benchmark::State& state) {
  ColorDescription source;
  source.icc_profile = new_byte_content(adobe_rgb_profile());
  source.sample_format = SampleFormat::U16;
  const auto plan = plan_of_kind<MatrixShaperPlan>(source, WorkingSpace::ProPhoto);
  if (!plan) return state.SkipWithError("no matrix-shaper plan");
  const float* table = plan->decode_table.data();
  convert_photos<std::uint16_t>(state, [&](const std::uint16_t* rgb, float* linear) {
    const Vector3 decoded = {table[rgb[0] * 3u], table[rgb[1] * 3u + 1], table[rgb[2] * 3u + 2]};
    const Vector3 converted = apply_matrix3(plan->matrix, decoded);
    for (std::size_t c = 0; c < 3; ++c) linear[c] = static_cast<float>(converted[c]);
  });
}
BENCHMARK(BM_AdobeRgbU16ToProPhoto)->Unit(benchmark::kMillisecond);

void BM_SrgbU8ToDisplayP3(benchmark::State& state) {
  const auto plan = plan_of_kind<NamedTablePlan>(ColorDescription{}, WorkingSpace::DisplayP3);
  if (!plan) return state.SkipWithError("no named-table plan");
  const float* table = plan->decode_table.data();
  const Matrix3f& m = plan->matrix;
  convert_photos<std::uint8_t>(state, [&](const std::uint8_t* rgb, float* linear) {
    const float r = table[rgb[0]], g = table[rgb[1]], b = table[rgb[2]];
    for (std::size_t c = 0; c < 3; ++c) linear[c] = m[c][0] * r + m[c][1] * g + m[c][2] * b;
  });
}
BENCHMARK(BM_SrgbU8ToDisplayP3)->Unit(benchmark::kMillisecond);

// What a placement pays before converting: parsing the profile and building the plan
// (for U16, 65,536 evaluations of each of the three curves).
void BM_PlanAdobeRgbU16(benchmark::State& state) {
  ColorDescription source;
  source.icc_profile = new_byte_content(adobe_rgb_profile());
  source.sample_format = SampleFormat::U16;
  for (auto _ : state)
    benchmark::DoNotOptimize(plan_source_conversion(source, WorkingSpace::ProPhoto, false,
                                                    RenderingIntent::RelativeColorimetric));
}
BENCHMARK(BM_PlanAdobeRgbU16)->Unit(benchmark::kMillisecond);

}  // namespace
