// Motion compensation of prediction blocks: averaging two predictions, explicit weights
// of a single one, the chroma blocks, and references that cannot serve the picture.

#include <gtest/gtest.h>

#include <memory>

#include "hevc_decoder/inter/motion_compensation.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/motion_fields.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::motion_compensation_test {
namespace {

using test::bi;
using test::l0;
using test::l1;

// A finished 64 × 64 picture of 16 × 16 CTBs with flat planes.
template <typename Sample>
SharedPicture flat_picture(Sample luma, Sample chroma) {
  auto picture = std::make_shared<DecodedPicture>();
  picture->y = std::vector<Sample>(64 * 64, luma);
  picture->cb = std::vector<Sample>(32 * 32, chroma);
  // Cr sits one above Cb, so a mix-up of the two chroma planes shows in the expected values; the
  // cast keeps the sum in Sample as the vector's fill value.
  picture->cr = std::vector<Sample>(32 * 32, static_cast<Sample>(chroma + 1));
  picture->width = 64;
  picture->height = 64;
  picture->ctb_log2_size = 4;
  return picture;
}

// Builds a B slice with one reference in each list, at POCs 0 and 16. Tests that need a P slice
// overwrite slice_type afterwards and then never read the list-1 picture.
SliceContext two_reference_slice(SharedPicture first, SharedPicture second) {
  SliceContext slice;
  slice.slice_type = kSliceB;
  slice.ref_pics_l0 = {std::move(first)};
  slice.ref_pics_l1 = {std::move(second)};
  slice.ref_pocs_l0 = {0};
  slice.ref_pocs_l1 = {16};
  slice.num_ref_idx_l0_active = 1;
  slice.num_ref_idx_l1_active = 1;
  return slice;
}

// Widening to int makes EXPECT_EQ compare and print 8-bit samples as numbers rather than
// characters.
struct Samples {
  int y, cb, cr;
};

template <typename Sample>
Samples samples_at(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // Chroma is indexed at half the luma coordinates, the 4:2:0 layout flat_picture builds. For
  // example, luma (23, 23) reads chroma (11, 11), the last sample of the 4 × 4 chroma block of an
  // 8 × 8 unit at (16, 16).
  return {maps.y_plane[y * maps.luma_stride + x], maps.cb_plane[(y / 2) * maps.chroma_stride + x / 2],
          maps.cr_plane[(y / 2) * maps.chroma_stride + x / 2]};
}

void expect_samples(const Samples& actual, const Samples& expected) {
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.cb, expected.cb);
  EXPECT_EQ(actual.cr, expected.cr);
}

TEST(MotionCompensation, BiPredictionAveragesWhateverTheWeights) {
  SliceContext slice = two_reference_slice(flat_picture<std::uint8_t>(100, 20), flat_picture<std::uint8_t>(51, 31));
  const PuRect pu{16, 16, 8, 8};
  // The same expected samples in both passes show that the list-0 weight of 3 never enters the
  // average of two predictions.
  for (bool weighted : {false, true}) {
    SCOPED_TRACE(weighted ? "weighted_bipred_flag 1" : "no weighting");
    slice.weighted_pred = weighted;
    slice.pred_weights.LumaWeightL0[0] = 3;  // read only for single predictions
    auto maps = test::motion_test_maps();
    // On flat planes every vector, whole or fractional, yields the plane's level, so the result
    // depends only on the two pictures and the rounding of their average.
    test::set_motion(maps, 16, 16, 8, 8, bi(l0(1, 0), l1(0, -3)));
    ASSERT_TRUE(motion_compensate(maps, slice, pu));
    // (100·64 + 51·64 + 64) >> 7 = 76; Cb (20 + 31) → 26; Cr (21 + 32) → 27.
    expect_samples(samples_at(maps, 16, 16), {76, 26, 27});
    expect_samples(samples_at(maps, 23, 23), {76, 26, 27});
    // (24, 24) lies just past the unit and must keep the zero the maps start with, so only the 8 ×
    // 8 rectangle is written.
    expect_samples(samples_at(maps, 24, 24), {0, 0, 0});
  }
}

TEST(MotionCompensation, ExplicitWeightsOfASinglePrediction) {
  SliceContext slice = two_reference_slice(flat_picture<std::uint8_t>(100, 20), flat_picture<std::uint8_t>(51, 31));
  slice.slice_type = kSliceP;
  slice.weighted_pred = true;
  PredWeightTable& w = slice.pred_weights;
  w.luma_log2_weight_denom = 0;  // log2WD 6 at 8 bits: ((100·64·2 + 32) >> 6) − 5 = 195
  w.LumaWeightL0[0] = 2;
  w.luma_offset_l0[0] = -5;
  w.ChromaLog2WeightDenom = 1;  // log2WD 7: ((20·64·3 + 64) >> 7) + 4 = 34; Cr: ((21·64·−1 + 64) >> 7) + 10 = 0
  w.ChromaWeightL0[0] = {3, -1};
  w.ChromaOffsetL0[0] = {4, 10};
  w.LumaWeightL1[0] = 64;  // list 1: 51 · 64 clips at 255
  w.luma_offset_l1[0] = 0;
  w.ChromaWeightL1[0] = {2, 2};
  w.ChromaOffsetL1[0] = {0, 0};
  auto maps = test::motion_test_maps();
  // The left unit predicts from list 0 and the right one from list 1, so each list's weights and
  // offsets are checked on a unit of its own.
  test::set_motion(maps, 0, 0, 8, 8, l0(0, 0));
  test::set_motion(maps, 8, 0, 8, 8, l1(0, 0));
  ASSERT_TRUE(motion_compensate(maps, slice, PuRect{0, 0, 8, 8}));
  ASSERT_TRUE(motion_compensate(maps, slice, PuRect{8, 0, 8, 8}));
  expect_samples(samples_at(maps, 0, 0), {195, 34, 0});
  expect_samples(samples_at(maps, 8, 0), {255, 31, 32});  // chroma weight 2 with denominator 1: unchanged
}

TEST(MotionCompensation, TenBitOffsetsCountInSampleValues) {
  const Sps sps = test::parsed_sps(test::sps_with([](test::SpsFields& f) {
    f.bit_depth_luma_minus8 = 2;
    f.bit_depth_chroma_minus8 = 2;
  }));
  // Maps allocated from a 10-bit SPS hold 16-bit samples, matching the std::uint16_t reference
  // pictures.
  CodingMaps<std::uint16_t> maps = allocate_coding_maps<std::uint16_t>(sps);
  SliceContext slice = two_reference_slice(flat_picture<std::uint16_t>(400, 600), flat_picture<std::uint16_t>(0, 0));
  slice.slice_type = kSliceP;
  slice.weighted_pred = true;
  slice.pred_weights.luma_log2_weight_denom = 2;
  slice.pred_weights.LumaWeightL0[0] = 4;
  slice.pred_weights.luma_offset_l0[0] = 1;
  slice.pred_weights.ChromaLog2WeightDenom = 0;
  slice.pred_weights.ChromaWeightL0[0] = {1, 1};
  slice.pred_weights.ChromaOffsetL0[0] = {-2, 0};
  test::set_motion(maps, 32, 32, 16, 16, l0(0, 0));
  ASSERT_TRUE(motion_compensate(maps, slice, PuRect{32, 32, 16, 16}));
  // Luma: log2WD is 2 + 14 − 10 = 6, and ((400 << 4) · 4 + 32) >> 6 = 400, plus offset 1 gives
  // 401. Cb: log2WD 4, and (9600 + 8) >> 4 = 600, minus 2 gives 598. The offsets are added without
  // scaling at 10 bits.
  expect_samples(samples_at(maps, 40, 40), {401, 598, 601});
}

TEST(MotionCompensation, ChromaOfAnEightByEightBlockAtOneEighth) {
  // Cb is 0 left of chroma column 12 and 64 from it on: the 4 × 4 chroma block at (8, 8)
  // with vector (1, 0) reads columns 7..12 with the taps -2, 58, 10, -2.
  auto reference = flat_picture<std::uint8_t>(0, 0);
  auto& cb = std::get<std::vector<std::uint8_t>>(reference->cb);
  for (int y = 0; y < 32; ++y) {
    // Columns 12 to 31 of every row become 64, leaving a vertical step between chroma columns 11
    // and 12.
    for (int x = 12; x < 32; ++x) cb[y * 32 + x] = 64;
  }
  // The same picture serves both lists; the P slice reads only list 0.
  SliceContext slice = two_reference_slice(reference, reference);
  slice.slice_type = kSliceP;
  auto maps = test::motion_test_maps();
  // A luma vector of one quarter sample is one eighth of a chroma sample in 4:2:0, the fraction
  // whose taps the comment above lists.
  test::set_motion(maps, 16, 16, 8, 8, l0(1, 0));
  ASSERT_TRUE(motion_compensate(maps, slice, PuRect{16, 16, 8, 8}));
  // The chroma block starts at (8, 8), half the unit's luma origin. Its columns 8 and 9 read only
  // columns 7 to 11, which are all still zero.
  const std::uint8_t* row = &maps.cb_plane[8 * maps.chroma_stride + 8];
  // Column 10 sees the step only under its last tap: −2 · 64 rounds to −2, clipped to 0;
  // column 11 under its last two: (10 − 2) · 64 / 64 = 8.
  EXPECT_EQ((std::array<int, 4>{row[0], row[1], row[2], row[3]}), (std::array<int, 4>{0, 0, 0, 8}));
}

TEST(MotionCompensation, NoMotionLeavesThePlanesAlone) {
  SliceContext slice = two_reference_slice(flat_picture<std::uint8_t>(100, 20), flat_picture<std::uint8_t>(51, 31));
  auto maps = test::motion_test_maps();
  std::fill(maps.y_plane.begin(), maps.y_plane.end(), 9);
  // Nothing was stored in the motion maps here; the call must still succeed and leave every 9 in
  // place.
  ASSERT_TRUE(predict_inter_cu(maps, slice, 0, 0, 16, kPartNxN));
  EXPECT_EQ(maps.y_plane[0], 9);
  EXPECT_EQ(maps.y_plane[15 * maps.luma_stride + 15], 9);
}

TEST(MotionCompensation, PredictionUnitsOfEveryPartition) {
  // Each unit of a 16 × 16 coding unit predicts from its own list-0 reference index, so
  // the flat reference it reads tells which unit wrote a sample.
  SliceContext slice;
  slice.slice_type = kSliceP;
  // Reference i is flat at luma 10 + i, so a sample minus 10 names the reference index that
  // produced it.
  for (std::uint8_t i = 0; i < 4; ++i) slice.ref_pics_l0.push_back(flat_picture<std::uint8_t>(10 + i, 0));
  struct Case {
    PartMode mode;
    const char* rows;  // the reference index of each 4 × 4 block, row by row
  };
  // Each string covers the 16 × 16 unit as four rows of four 4 × 4 blocks. For example, 2NxnU
  // gives its top row of blocks to unit 0 and the other three rows to unit 1.
  const Case cases[] = {
      {kPart2Nx2N, "0000000000000000"}, {kPartNxN, "0011001122332233"}, {kPart2NxN, "0000000011111111"},
      {kPartNx2N, "0011001100110011"},  {kPart2NxnU, "0000111111111111"}, {kPart2NxnD, "0000000000001111"},
      {kPartnLx2N, "0111011101110111"}, {kPartnRx2N, "0001000100010001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "PartMode " << int(c.mode));
    auto maps = test::motion_test_maps();
    for (unsigned b = 0; b < 16; ++b) {
      const auto ref_idx = static_cast<std::int8_t>(c.rows[b] - '0');
      // Every 4 × 4 block gets its digit as reference index, so a unit that read motion from
      // outside its own rectangle, or wrote past it, leaves a wrong digit.
      test::set_motion(maps, 16 + 4 * (b % 4), 16 + 4 * (b / 4), 4, 4, l0(0, 0, ref_idx));
    }
    ASSERT_TRUE(predict_inter_cu(maps, slice, 16, 16, 16, c.mode));
    std::string written;
    for (unsigned b = 0; b < 16; ++b)
      written += char('0' + maps.y_plane[(16 + 4 * (b / 4)) * maps.luma_stride + 16 + 4 * (b % 4)] - 10);
    EXPECT_EQ(written, c.rows);
  }
}

TEST(MotionCompensation, ReferencesThatCannotServeThePicture) {
  auto maps = test::motion_test_maps();
  test::set_motion(maps, 0, 0, 8, 8, l0(0, 0));
  test::set_motion(maps, 8, 0, 8, 8, l0(0, 0, 1));
  SliceContext slice;
  // A 16-bit reference against 8-bit maps must fail with the error text checked below instead of
  // reinterpreting the samples.
  slice.ref_pics_l0 = {flat_picture<std::uint16_t>(1, 1)};
  const HevcStatus other_width = motion_compensate(maps, slice, PuRect{0, 0, 8, 8});
  ASSERT_FALSE(other_width);
  EXPECT_EQ(hevc_error_text(other_width.error()), "invalid syntax: PixelData::U16 accessed as u8");
  slice.ref_pics_l0 = {flat_picture<std::uint8_t>(1, 1)};
  // Unit (8, 0) asks for reference index 1, but list 0 holds one picture, so motion compensation
  // must refuse.
  EXPECT_FALSE(motion_compensate(maps, slice, PuRect{8, 0, 8, 8})) << "reference index 1 of a list of one";
  auto small = flat_picture<std::uint8_t>(1, 1);
  // The luma plane shrinks to 100 samples while width and height still claim 64 × 64, that is 4096
  // samples.
  std::get<std::vector<std::uint8_t>>(small->y).resize(100);
  slice.ref_pics_l0 = {small};
  EXPECT_FALSE(motion_compensate(maps, slice, PuRect{0, 0, 8, 8})) << "planes shorter than the picture's size";
}

}  // namespace
}  // namespace quib::hevc::motion_compensation_test
