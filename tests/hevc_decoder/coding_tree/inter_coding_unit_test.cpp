// Inter coding units written with the test CABAC encoder: a skipped unit, then a unit
// of two prediction units without residual, their samples, maps and edges.

#include <gtest/gtest.h>

#include <memory>

#include "hevc_decoder/coding_tree/coding_unit.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/cabac_bins.h"
#include "tests/hevc_decoder/support/motion_fields.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::inter_coding_unit_test {
namespace {

using test::Bin;
using test::kBypass;

// A 64 × 64 reference whose luma sample at (x, y) is x + 2y.
SharedPicture ramp_reference() {
  auto picture = std::make_shared<DecodedPicture>();
  std::vector<std::uint8_t> luma(64 * 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) luma[y * 64 + x] = static_cast<std::uint8_t>(x + 2 * y);
  }
  picture->y = std::move(luma);
  picture->cb = std::vector<std::uint8_t>(32 * 32, 90);
  picture->cr = std::vector<std::uint8_t>(32 * 32, 160);
  picture->width = 64;
  picture->height = 64;
  picture->ctb_log2_size = 4;
  return picture;
}

TEST(CodingUnitSyntax, InterUnitsSkippedThenTwoPredictionUnitsWithoutResidual) {
  const std::vector<Bin> bins = {
      // The skipped 16 × 16 unit at (16, 16): cu_skip_flag, no neighbour skipped; one
      // merge candidate, so no merge_idx.
      {ctx::kCuSkipFlag, 1},
      // The unit at (32, 16): cu_skip_flag beside a skipped unit, pred_mode_flag inter,
      // part_mode 2NxN.
      {ctx::kCuSkipFlag + 1, 0},
      {ctx::kPredModeFlag, 0},
      {ctx::kPartMode, 0},
      {ctx::kPartMode + 1, 1},
      // Upper unit merged; lower unit: mvd (4, 0) = greater0 1 and 0, greater1 1,
      // abs_mvd_minus2 2 as the first-order Exp-Golomb bins 1 0 0 0, sign 0; mvp flag 0.
      {ctx::kMergeFlag, 1},
      {ctx::kMergeFlag, 0},
      {ctx::kAbsMvdGreater0Flag, 1},
      {ctx::kAbsMvdGreater0Flag, 0},
      {ctx::kAbsMvdGreater1Flag, 1},
      {kBypass, 1},
      {kBypass, 0},
      {kBypass, 0},
      {kBypass, 0},
      {kBypass, 0},
      {ctx::kMvpFlag, 0},
      {ctx::kRqtRootCbf, 0},
  };
  test::EncodedBins encoded = test::encode_bins(bins, kSliceP);
  auto cabac = start_cabac(encoded.writer.bytes(), 0).value();
  ContextSet contexts = init_contexts(30, kSliceP, false);
  auto maps = test::motion_test_maps(7);
  const Sps sps = test::parsed_sps({});
  const Pps pps;
  SliceContext slice;
  slice.slice_type = kSliceP;
  slice.max_num_merge_cand = 1;
  slice.num_ref_idx_l0_active = 1;
  slice.ref_pocs_l0 = {0};
  slice.ref_pics_l0 = {ramp_reference()};
  ResidualBlock block;
  CtuContext<std::uint8_t> ctu{cabac, contexts, maps, sps, pps, slice, 30, residual_settings(sps, pps), block, 4};
  ASSERT_TRUE(decode_coding_unit(ctu, 16, 16, 4, 0));
  ASSERT_TRUE(decode_coding_unit(ctu, 32, 16, 4, 0));
  EXPECT_EQ(cabac.decode_terminate(), 1u) << "every bin read";
  EXPECT_EQ(contexts, encoded.contexts);

  auto motion = [&](std::uint32_t x, std::uint32_t y) {
    return test::describe(maps.motion[(y / 4) * maps.block_stride + x / 4]);
  };
  EXPECT_EQ(motion(16, 16), "L0(0,0)r0");
  EXPECT_EQ(motion(44, 20), "L0(0,0)r0");
  EXPECT_EQ(motion(32, 24), "L0(4,0)r0");
  auto luma = [&](std::uint32_t x, std::uint32_t y) { return int(maps.y_plane[y * maps.luma_stride + x]); };
  EXPECT_EQ(luma(16, 16), 16 + 32);
  EXPECT_EQ(luma(40, 20), 40 + 40);
  EXPECT_EQ(luma(40, 30), 41 + 60) << "one sample to the right";
  EXPECT_EQ(maps.cb_plane[10 * maps.chroma_stride + 20], 90);
  EXPECT_EQ(maps.cr_plane[15 * maps.chroma_stride + 23], 160);
  EXPECT_EQ(maps.intra_pred_mode[(20 / 4) * maps.block_stride + 36 / 4], kIntraDc);
  EXPECT_EQ(maps.cu_skip[(16 / 8) * maps.min_cb_stride + 16 / 8], 1);
  EXPECT_EQ(maps.cu_skip[(16 / 8) * maps.min_cb_stride + 32 / 8], 0);

  auto vertical = [&](std::uint32_t x, std::uint32_t y) { return int(maps.vertical_edges[(y / 4) * maps.block_stride + x / 4]); };
  auto horizontal = [&](std::uint32_t x, std::uint32_t y) {
    return int(maps.horizontal_edges[(y / 4) * maps.block_stride + x / 4]);
  };
  EXPECT_EQ(horizontal(16, 16), 2) << "no motion above: an intra neighbour";
  EXPECT_EQ(vertical(32, 16), 0) << "the same motion on both sides";
  EXPECT_EQ(vertical(32, 28), 1) << "a sample apart";
  EXPECT_EQ(horizontal(36, 24), 1) << "between the two prediction units";
  EXPECT_EQ(vertical(40, 20), 0);
}

}  // namespace
}  // namespace quib::hevc::inter_coding_unit_test
