// Motion vector prediction: POC-distance scaling, the two AMVP candidates from spatial
// neighbours and the collocated picture, and the collocated vector's list choice.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "hevc_decoder/inter/motion_vector_prediction.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/motion_fields.h"

namespace quib::hevc::motion_vector_prediction_test {
namespace {

using test::bi;
using test::l0;
using test::l1;

TEST(MotionVectorPrediction, ScalingHandWorkedDistances) {
  struct Case {
    std::int32_t td, tb;
    MotionVector mv, expected;
  };
  // The expected values follow tx = (16384 + |td| / 2) / td, then factor = (tb · tx + 32) >> 6,
  // then rounding by 8 bits away from zero. For td 3, tb −1: tx 5461, (−5461 + 32) >> 6 = −85, −85
  // · 100 = −8500, and (8500 + 127) >> 8 = 33, negated to −33.
  const Case cases[] = {
      {2, 4, {5, -3}, {10, -6}},       // tx 8192, factor 512; -1536 rounds away from zero
      {3, -1, {100, 7}, {-33, -2}},    // tx 5461, factor -85
      {300, 1, {1000, -1000}, {8, -8}},  // td clipped to 127: tx 129, factor 2
      {1, 127, {32767, -32768}, {32767, -32768}},  // factor clipped to 4095, components saturate
      {-8, 4, {-8, -8}, {4, 4}},       // tx -2048 (truncated toward zero), factor -128
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "td " << c.td << " tb " << c.tb);
    EXPECT_EQ(scale_motion_vector(c.mv, c.td, c.tb), c.expected);
  }
}

// The current picture is at POC 8 with list-0 references at POCs 4 and 0, so index 1 is twice as
// far as index 0. A vector from index 1 halves when scaled to index 0: td 8, tb 4, factor 128, so
// 8 becomes 4.
SliceContext p_slice() {
  SliceContext slice;
  slice.slice_type = kSliceP;
  slice.poc = 8;
  slice.ref_pocs_l0 = {4, 0};
  slice.num_ref_idx_l0_active = 2;
  return slice;
}

// The neighbours of the 8 × 8 block at (16, 16): A1 at (15, 23), B0 at (24, 15), B1 at
// (23, 15); A0 (15, 24) and B2 (15, 15) stay without motion.
struct AmvpNeighbours {
  std::optional<BlockMotion> a1, b0, b1;
};

TEST(MotionVectorPrediction, AmvpSpatialTemporalAndZeroPredictors) {
  auto collocated = test::collocated_picture(4, {0});
  // The unit's centre (20, 20) rounds down to (16, 16) on the 16 × 16 grid, which is the 4 × 4
  // block in row 4, column 4 of a 16-block-wide array.
  collocated->motion[(16 / 4) * 16 + 16 / 4] = l0(6, 6);  // the 16 × 16 grid block of the centre
  struct Case {
    const char* what;
    AmvpNeighbours neighbours;
    bool temporal;
    std::array<MotionVector, 2> expected;
  };
  const Case cases[] = {
      {"nothing: both zero", {}, false, {{{0, 0}, {0, 0}}}},
      {"A and B equal: one kept, the other zero", {l0(4, 0), std::nullopt, l0(4, 0)}, false, {{{4, 0}, {0, 0}}}},
      {"A and B equal: the temporal predictor second", {l0(4, 0), std::nullopt, l0(4, 0)}, true, {{{4, 0}, {6, 6}}}},
      {"A scaled from POC 0 to POC 4, B as it is", {l0(8, 0, 1), std::nullopt, l0(12, 0)}, false, {{{4, 0}, {12, 0}}}},
      {"no A: B becomes A, and B the scaled first neighbour above",
       {std::nullopt, l0(8, 0, 1), l0(12, 0)},
       false,
       {{{12, 0}, {4, 0}}}},
      {"a list-1 vector of the same picture", {l1(6, 2), std::nullopt, std::nullopt}, false, {{{6, 2}, {0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto maps = test::motion_test_maps(6);
    // Each neighbour is written as the whole 4 × 4 block containing its position; for example, B0
    // at (24, 15) lies in the block at (24, 12).
    if (c.neighbours.a1) test::set_motion(maps, 12, 20, 4, 4, *c.neighbours.a1);
    if (c.neighbours.b0) test::set_motion(maps, 24, 12, 4, 4, *c.neighbours.b0);
    if (c.neighbours.b1) test::set_motion(maps, 20, 12, 4, 4, *c.neighbours.b1);
    SliceContext slice = p_slice();
    // List 1 holds POC 4, the same picture as list-0 index 0, so a list-1 neighbour vector needs
    // no scaling for target list 0, index 0.
    slice.ref_pocs_l1 = {4};
    // Without the flag and a collocated picture, a slot no spatial candidate fills becomes a zero
    // vector.
    if (c.temporal) {
      slice.slice_temporal_mvp_enabled_flag = true;
      slice.collocated = collocated;
    }
    EXPECT_EQ(amvp_candidates(maps, slice, PuRect{16, 16, 8, 8}, 0, 0), c.expected);
  }
}

TEST(MotionVectorPrediction, CollocatedVectorListChoiceScalingAndRefusals) {
  DecodedPicture collocated;
  collocated.poc = 16;
  collocated.ref_poc_list0 = {8};
  collocated.ref_poc_list1 = {24};
  const BlockMotion both = bi(l0(4, 4), l1(-8, -8));
  struct Case {
    const char* what;
    BlockMotion col;
    std::vector<std::int32_t> ref_pocs_l1;
    bool collocated_from_l0;
    unsigned list;
    unsigned ref_idx;
    std::optional<MotionVector> expected;
  };
  const Case cases[] = {
      {"a later reference, collocated from list 0: its list-1 vector", both, {24}, true, 0, 0, MotionVector{4, 4}},
      {"a later reference, collocated from list 1: its list-0 vector", both, {24}, false, 0, 0, MotionVector{2, 2}},
      {"no later reference: the target's own list", both, {12}, true, 1, 0, MotionVector{8, 8}},
      {"no later reference, list 0", both, {12}, true, 0, 0, MotionVector{2, 2}},
      {"list 1 only", l1(-8, -8), {24}, false, 0, 0, MotionVector{4, 4}},
      {"intra", BlockMotion{}, {24}, true, 0, 0, std::nullopt},
      {"its reference index outside its list", l0(4, 4, 1), {24}, true, 0, 0, std::nullopt},
      {"a negative reference index", l0(4, 4, -1), {24}, true, 0, 0, std::nullopt},
      {"the target index outside the current list", l0(4, 4), {24}, true, 0, 3, std::nullopt},
  };
  // The current picture is POC 20 and the collocated one POC 16, with references 8 and 24. The
  // second case takes the list-0 vector (4, 4) with td 16 − 8 = 8 and tb 20 − 16 = 4: factor 128,
  // 4 · 128 = 512, and (512 + 127) >> 8 = 2. The third takes list 1 with td −8 and tb 20 − 12 = 8:
  // factor −256, so −8 becomes 8.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SliceContext slice;
    slice.poc = 20;
    slice.ref_pocs_l0 = {16};
    // Whether list 1 holds a reference after POC 20 decides, together with
    // collocated_from_l0_flag, which of the collocated block's two vectors is taken.
    slice.ref_pocs_l1 = c.ref_pocs_l1;
    slice.collocated_from_l0_flag = c.collocated_from_l0;
    EXPECT_EQ(collocated_mv(c.col, c.ref_idx, c.list, collocated, slice), c.expected);
  }
  // A reference at the collocated picture's own POC: no distance to scale by.
  collocated.ref_poc_list0 = {16};
  SliceContext slice;
  slice.poc = 20;
  slice.ref_pocs_l0 = {12};
  EXPECT_EQ(collocated_mv(l0(4, 4), 0, 0, collocated, slice), (MotionVector{4, 4}));
}

TEST(MotionVectorPrediction, TemporalBottomRightInsideThePictureElseTheCentre) {
  auto collocated = test::collocated_picture(4, {0});
  // Unit (40, 32, 8, 8) has its bottom-right neighbour at (48, 40), which rounds to (48, 32) on
  // the 16 × 16 grid, the block written here.
  collocated->motion[(32 / 4) * 16 + 48 / 4] = l0(8, 0);
  collocated->motion[(32 / 4) * 16 + 64 / 4 - 1] = l0(12, 0);  // never the grid block of a position
  auto maps = test::motion_test_maps(16);
  SliceContext slice = p_slice();
  slice.ref_pocs_l0 = {4};
  // Without a collocated picture there is no temporal predictor at all.
  EXPECT_EQ(temporal_mv_predictor(maps, slice, PuRect{56, 32, 8, 8}, 0, 0), std::nullopt) << "no collocated picture";
  slice.collocated = collocated;
  EXPECT_EQ(temporal_mv_predictor(maps, slice, PuRect{40, 32, 8, 8}, 0, 0), (MotionVector{8, 0}));
  EXPECT_EQ(temporal_mv_predictor(maps, slice, PuRect{56, 32, 8, 8}, 0, 0), (MotionVector{8, 0}))
      << "bottom right at x 64 lies outside the picture: the centre (60, 36) on the grid at (48, 32)";
  // With the motion array emptied, the same lookup finds no block and yields no predictor.
  collocated->motion.clear();
  EXPECT_EQ(temporal_mv_predictor(maps, slice, PuRect{40, 32, 8, 8}, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace quib::hevc::motion_vector_prediction_test
