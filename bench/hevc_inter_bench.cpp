// Motion compensation of the HEVC decoder: a 1920 × 1088 picture predicted in 16 × 16
// blocks from one or two 8-bit references, every vector at a quarter-sample fraction in
// both directions (the two-stage filter), in the three ways a block can be weighted.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "hevc_decoder/inter/motion_compensation.h"
#include "hevc_decoder/state/coding_maps.h"

namespace {

using namespace quib::hevc;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1088;
// At 16 the picture splits into 120 × 68 = 8160 blocks per iteration, since 1088 divides by 16
// exactly (68 rows), so no block runs past the bottom edge.
constexpr std::uint32_t kBlock = 16;

// A linear congruential generator fills luma and then chroma, keeping the top byte of each 32-bit
// state; the seed runs on from luma into chroma, so cb and cr hold the same quarter-size bytes.
SharedPicture noise_picture(std::uint32_t seed) {
  auto picture = std::make_shared<DecodedPicture>();
  std::vector<std::uint8_t> luma(std::size_t(kWidth) * kHeight);
  std::vector<std::uint8_t> chroma(luma.size() / 4);
  for (auto& sample : luma) sample = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  for (auto& sample : chroma) sample = static_cast<std::uint8_t>((seed = seed * 1664525 + 1013904223) >> 24);
  picture->y = luma;
  picture->cb = chroma;
  picture->cr = std::move(chroma);
  picture->width = kWidth;
  picture->height = kHeight;
  picture->ctb_log2_size = 6;
  return picture;
}

// Every 4 × 4 block gets the same motion, 480 × 272 = 130560 entries.
CodingMaps<std::uint8_t> picture_maps(std::uint8_t pred_flags) {
  CodingMaps<std::uint8_t> maps;
  maps.width = kWidth;
  maps.height = kHeight;
  maps.luma_stride = kWidth;
  maps.chroma_stride = kWidth / 2;
  maps.block_stride = kWidth / 4;
  maps.y_plane.resize(std::size_t(kWidth) * kHeight);
  maps.cb_plane.resize(maps.y_plane.size() / 4);
  maps.cr_plane.resize(maps.y_plane.size() / 4);
  BlockMotion motion;
  // None of the four components is a multiple of 4, so both vectors keep a fraction in each
  // direction.
  motion.mv_l0 = {-37, 22};
  motion.mv_l1 = {13, -6};
  motion.pred_flags = pred_flags;
  maps.motion.assign(std::size_t(kWidth / 4) * (kHeight / 4), motion);
  return maps;
}

// state.range(0): 1 single prediction, 2 single weighted prediction, 3 bi-prediction.
void BM_MotionCompensatePicture(benchmark::State& state) {
  const bool weighted = state.range(0) == 2;
  // Range 3 passes flags 3 and the others 1, so range 2 differs from range 1 only by weighted_pred
  // below.
  auto maps = picture_maps(state.range(0) == 3 ? 3 : 1);
  SliceContext slice;
  slice.ref_pics_l0 = {noise_picture(1)};
  slice.ref_pics_l1 = {noise_picture(2)};
  slice.weighted_pred = weighted;
  // With denominator 5, luma weight 40 scales by 40 / 32 = 1.25 before offset 3, and chroma
  // weights 32 and 30 give 1 and 30 / 32; only list 0's first entry is set.
  slice.pred_weights.luma_log2_weight_denom = 5;
  slice.pred_weights.LumaWeightL0[0] = 40;
  slice.pred_weights.luma_offset_l0[0] = 3;
  slice.pred_weights.ChromaLog2WeightDenom = 5;
  slice.pred_weights.ChromaWeightL0[0] = {32, 30};
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < kHeight; y += kBlock) {
      for (std::uint32_t x = 0; x < kWidth; x += kBlock) {
        if (!motion_compensate(maps, slice, PuRect{x, y, kBlock, kBlock})) state.SkipWithError("prediction failed");
      }
    }
    // Keeps the written prediction planes from being optimised away.
    benchmark::DoNotOptimize(maps.y_plane.data());
  }
  // Items are luma samples: 1920 × 1088 = 2088960 per iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_MotionCompensatePicture)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
