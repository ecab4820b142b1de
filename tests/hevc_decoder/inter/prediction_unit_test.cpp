// Prediction unit syntax written with the test CABAC encoder: merge flags and indices,
// inter_pred_idc, reference indices, motion vector differences, and the stored motion.

#include <gtest/gtest.h>

#include <vector>

#include "hevc_decoder/inter/mvd_coding.h"
#include "hevc_decoder/inter/prediction_unit.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/cabac_bins.h"
#include "tests/hevc_decoder/support/motion_fields.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::prediction_unit_test {
namespace {

using test::Bin;
using test::concat;
using test::kBypass;

// The bins of one mvd component's magnitude and sign past the two flags: the first-order
// Exp-Golomb code of |v| − 2, then the sign.
void exp_golomb_magnitude(std::vector<Bin>& bins, std::int32_t value) {
  // Only magnitudes above 1 reach here, so rest never goes below 0. For example, 5 gives rest 3,
  // one prefix 1 (3 ≥ 2, leaving rest 1 and k 2), then the 0, then the two bits 0 and 1.
  std::uint32_t rest = static_cast<std::uint32_t>(std::abs(value)) - 2;
  unsigned k = 1;
  // Each prefix one removes 2^k and lengthens the suffix by one bit.
  while (rest >= (1u << k)) {
    bins.push_back({kBypass, 1});
    rest -= 1u << k;
    ++k;
  }
  bins.push_back({kBypass, 0});
  for (unsigned bit = k; bit-- > 0;) bins.push_back({kBypass, (rest >> bit) & 1});
}

std::vector<Bin> mvd_bins(std::int32_t x, std::int32_t y) {
  std::vector<Bin> bins;
  const std::int32_t mvd[2] = {x, y};
  // Both greater-than-0 flags come first, then the greater-than-1 flags of the non-zero
  // components, then each non-zero component's remainder and sign. This is the order
  // decode_mvd_coding has to read.
  for (std::int32_t v : mvd) bins.push_back({int(ctx::kAbsMvdGreater0Flag), v != 0 ? 1u : 0u});
  for (std::int32_t v : mvd) {
    if (v != 0) bins.push_back({int(ctx::kAbsMvdGreater1Flag), std::abs(v) > 1 ? 1u : 0u});
  }
  for (std::int32_t v : mvd) {
    if (v == 0) continue;
    if (std::abs(v) > 1) exp_golomb_magnitude(bins, v);
    bins.push_back({kBypass, v < 0 ? 1u : 0u});
  }
  return bins;
}

TEST(PredictionUnit, MvdBinsOfTheEncoder) {
  // In the last case, |−32768| − 2 = 32766 takes 14 prefix ones, leaving rest 0, and then a 15-bit
  // suffix of zeros.
  const std::array<std::int32_t, 2> cases[] = {{0, 0}, {1, -1}, {-2, 0}, {0, 3}, {5, -6}, {300, -1000}, {32767, -32768}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c[0] << ", " << c[1]);
    test::EncodedBins written = test::encode_bins(mvd_bins(c[0], c[1]), kSliceP);
    auto cabac = start_cabac(written.writer.bytes(), 0).value();
    ContextSet contexts = init_contexts(30, kSliceP, false);
    EXPECT_EQ(decode_mvd_coding(cabac, contexts), (MotionVector{std::int16_t(c[0]), std::int16_t(c[1])}));
    EXPECT_EQ(cabac.decode_terminate(), 1u) << "every bin read";
    // Equal context states after decoding show that the decoder updated the same context variables
    // with the same bins as the encoder.
    EXPECT_EQ(contexts, written.contexts);
  }
}

TEST(PredictionUnit, MvdThirtyPrefixOnesEndTheCodeWithoutATerminatingBin) {
  // 30 one-bins, no zero, 31 suffix bins: 2 + (2^31 − 2) + 0x1234 = 0x80001234; the
  // stored component keeps its low 16 bits, negated or not.
  for (unsigned sign : {0u, 1u}) {
    // The x component has both flags set and y is zero, so every remaining bin belongs to x.
    std::vector<Bin> bins{{int(ctx::kAbsMvdGreater0Flag), 1}, {int(ctx::kAbsMvdGreater0Flag), 0},
                          {int(ctx::kAbsMvdGreater1Flag), 1}};
    for (int i = 0; i < 30; ++i) bins.push_back({kBypass, 1});
    for (unsigned bit = 31; bit-- > 0;) bins.push_back({kBypass, (0x1234u >> bit) & 1});
    bins.push_back({kBypass, sign});
    test::EncodedBins written = test::encode_bins(bins, kSliceP);
    auto cabac = start_cabac(written.writer.bytes(), 0).value();
    ContextSet contexts = init_contexts(30, kSliceP, false);
    EXPECT_EQ(decode_mvd_coding(cabac, contexts), (MotionVector{std::int16_t(sign ? -0x1234 : 0x1234), 0}));
    EXPECT_EQ(cabac.decode_terminate(), 1u);
  }
}

// One prediction-unit case holds the slice type, max_num_merge_cand, the active reference count of
// each list, mvd_l1_zero_flag, the unit and its place, and the bins to encode. It also holds
// whether decoding should report merge and the motion expected over the unit, written in
// test::describe's form.
struct PuCase {
  const char* what;
  std::uint8_t slice_type;
  std::uint32_t max_merge, refs_l0, refs_l1;
  bool mvd_l1_zero;
  PuRect pu;
  PredictionUnitPlace place;
  std::vector<Bin> bins;
  bool merge;
  const char* motion;
};

TEST(PredictionUnit, SyntaxAndStoredMotion) {
  // The context bases: ref + 1 is the context of the second ref_idx bin. idc + ct_depth serves the
  // first inter_pred_idc bin, and idc + 4 serves both its second bin and the single bin of an 8 ×
  // 4 unit.
  const int merge_flag = ctx::kMergeFlag, merge_idx = ctx::kMergeIdx, idc = ctx::kInterPredIdc, ref = ctx::kRefIdx,
            mvp = ctx::kMvpFlag;
  PredictionUnitPlace skipped;
  skipped.skip = true;
  skipped.log2_cb_size = 4;
  PredictionUnitPlace unit;
  unit.log2_cb_size = 4;
  unit.ct_depth = 2;
  const PuRect whole{16, 16, 16, 16};
  // With empty maps and no collocated picture, merge candidates are zero vectors whose reference
  // index counts up with the candidate while it is below the active count, and is 0 past it, so
  // with 4 references candidate 3 is r3 and candidate 4 is r0. In the bi case the list-0 mvd and
  // mvp flag come first, then list 1's single ref_idx bin and mvp flag, with no list-1 mvd.
  const PuCase cases[] = {
      {"skip, one candidate: no bin", kSliceP, 1, 4, 0, false, whole, skipped, {}, true, "L0(0,0)r0"},
      {"skip, two candidates: one context bin", kSliceP, 2, 4, 0, false, whole, skipped, {{merge_idx, 1}}, true,
       "L0(0,0)r1"},
      {"merge index 3 of 5", kSliceP, 5, 4, 0, false, whole, unit,
       {{merge_flag, 1}, {merge_idx, 1}, {kBypass, 1}, {kBypass, 1}, {kBypass, 0}}, true, "L0(0,0)r3"},
      {"merge index 4 of 5: no terminating bin", kSliceP, 5, 4, 0, false, whole, unit,
       {{merge_flag, 1}, {merge_idx, 1}, {kBypass, 1}, {kBypass, 1}, {kBypass, 1}}, true, "L0(0,0)r0"},
      {"P: reference index 2 of 3, a vector difference", kSliceP, 5, 3, 0, false, whole, unit,
       concat({{{merge_flag, 0}, {ref, 1}, {ref + 1, 1}}, mvd_bins(5, -1), {{mvp, 0}}}), false, "L0(5,-1)r2"},
      {"P: reference index 3 of 5, its third bin bypass", kSliceP, 5, 5, 0, false, whole, unit,
       concat({{{merge_flag, 0}, {ref, 1}, {ref + 1, 1}, {kBypass, 1}, {kBypass, 0}}, mvd_bins(0, 0), {{mvp, 1}}}),
       false, "L0(0,0)r3"},
      {"B 8 × 4: one bin with context 26, list 1", kSliceB, 5, 1, 1, false, PuRect{16, 16, 8, 4}, unit,
       concat({{{merge_flag, 0}, {idc + 4, 1}}, mvd_bins(0, 2), {{mvp, 0}}}), false, "L1(0,2)r0"},
      {"B: bi-prediction at depth 2, list 1 difference implied zero", kSliceB, 5, 1, 2, true, whole, unit,
       concat({{{merge_flag, 0}, {idc + 2, 1}}, mvd_bins(1, 0), {{mvp, 0}, {ref, 1}, {mvp, 1}}}), false,
       "BI L0(1,0)r0 L1(0,0)r1"},
      {"B: list 0 after a first bin of 0", kSliceB, 5, 1, 1, false, whole, unit,
       concat({{{merge_flag, 0}, {idc + 2, 0}, {idc + 4, 0}}, mvd_bins(-7, 9), {{mvp, 0}}}), false, "L0(-7,9)r0"},
  };
  const Sps sps = test::parsed_sps({});
  const Pps pps;
  for (const PuCase& c : cases) {
    SCOPED_TRACE(c.what);
    test::EncodedBins written = test::encode_bins(c.bins, c.slice_type);
    auto cabac = start_cabac(written.writer.bytes(), 0).value();
    ContextSet contexts = init_contexts(30, c.slice_type, false);
    auto maps = test::motion_test_maps(6);
    SliceContext slice;
    slice.slice_type = c.slice_type;
    slice.poc = 8;
    slice.max_num_merge_cand = c.max_merge;
    slice.num_ref_idx_l0_active = c.refs_l0;
    slice.num_ref_idx_l1_active = c.refs_l1;
    // The lists are longer than any active count used above, so every reference index the cases
    // code has a POC.
    slice.ref_pocs_l0 = {4, 2, 1, 0, -1};
    slice.ref_pocs_l1 = {12, 16};
    slice.mvd_l1_zero_flag = c.mvd_l1_zero;
    ResidualBlock block;
    CtuContext<std::uint8_t> ctu{cabac, contexts, maps, sps, pps, slice, 30, {}, block, 4};
    EXPECT_EQ(decode_prediction_unit(ctu, c.pu, c.place), c.merge);
    EXPECT_EQ(cabac.decode_terminate(), 1u) << "every bin read";
    EXPECT_EQ(contexts, written.contexts);
    // The unit's first 4 × 4 block, its last one, and the block just right of its top row are
    // checked. The motion must fill the rectangle and stop at its right edge.
    EXPECT_EQ(test::describe(maps.motion[(c.pu.y / 4) * maps.block_stride + c.pu.x / 4]), c.motion);
    const BlockMotion& last = maps.motion[((c.pu.y + c.pu.height) / 4 - 1) * maps.block_stride + (c.pu.x + c.pu.width) / 4 - 1];
    EXPECT_EQ(test::describe(last), c.motion) << "stored over the whole unit";
    EXPECT_EQ(maps.motion[(c.pu.y / 4) * maps.block_stride + (c.pu.x + c.pu.width) / 4].pred_flags, 0) << "and no further";
  }
}

TEST(PredictionUnit, PredictorPlusDifferenceSaturates) {
  const Sps sps = test::parsed_sps({});
  const Pps pps;
  for (std::int32_t difference : {100, -100}) {
    SCOPED_TRACE(difference);
    test::EncodedBins written = test::encode_bins(concat({{{int(ctx::kMergeFlag), 0}}, mvd_bins(difference, 0), {{int(ctx::kMvpFlag), 0}}}),
                                 kSliceP);
    auto cabac = start_cabac(written.writer.bytes(), 0).value();
    ContextSet contexts = init_contexts(30, kSliceP, false);
    auto maps = test::motion_test_maps(6);
    // The predictor sits 7 from the int16 limit, so ±100 overflows: 32760 + 100 = 32860 is stored
    // as 32767, and −32860 as −32768.
    const std::int16_t predictor = difference > 0 ? 32760 : -32760;
    test::set_motion(maps, 12, 28, 4, 4, test::l0(predictor, 0));  // A1 of the block at (16, 16)
    SliceContext slice;
    slice.slice_type = kSliceP;
    slice.ref_pocs_l0 = {0};
    slice.num_ref_idx_l0_active = 1;
    ResidualBlock block;
    CtuContext<std::uint8_t> ctu{cabac, contexts, maps, sps, pps, slice, 30, {}, block, 4};
    PredictionUnitPlace place;
    place.log2_cb_size = 4;
    // The return value is not checked; only the stored list-0 vector matters here.
    decode_prediction_unit(ctu, PuRect{16, 16, 16, 16}, place);
    EXPECT_EQ(maps.motion[(16 / 4) * maps.block_stride + 16 / 4].mv_l0[0], difference > 0 ? 32767 : -32768);
  }
}

}  // namespace
}  // namespace quib::hevc::prediction_unit_test
