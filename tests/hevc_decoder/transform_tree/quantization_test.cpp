/*
 * Tests the luma and chroma QP derivations: the wrapping formula for QpY, the allowed CuQpDeltaVal
 * range, the chroma mapping, the CABAC binarisation of cu_qp_delta_abs, and the prediction of
 * qPY_PRED from neighbouring quantisation groups. The Quantization fixture owns one set of
 * CodingMaps for a small picture. set_qp writes a QpY into the map cell of a position, and predict
 * starts a group, sets the reset flag and delta, and runs derive_qp_y with 30 acting as SliceQpY.
 * The prediction tests depend on call order, since derive_qp_y and record_qp_y read and update the
 * shared maps.qp state.
 */
#include "hevc_decoder/transform_tree/quantization.h"

#include <gtest/gtest.h>

#include "tests/hevc_decoder/support/cabac_encoder.h"
#include "tests/hevc_decoder/support/parse_helpers.h"

namespace quib::hevc::quantization_test {
namespace {

class Quantization : public ::testing::Test {
 protected:
  // A 128 × 64 picture of 32 × 32 CTBs, 8 × 8 minimum coding blocks and quantisation
  // groups of 8 × 8.
  CodingMaps<std::uint8_t> maps = allocate_coding_maps<std::uint8_t>(test::parsed_sps(test::sps_with([](test::SpsFields& f) {
    f.pic_width = 128;
    f.pic_height = 64;
    f.log2_diff_max_min_luma_coding_block_size = 2;
  })));

  // Positions are in luma samples; >> 3 maps them onto the 8 × 8 minimum-block grid, so all
  // samples of one 8 × 8 block share one entry.
  void set_qp(std::uint32_t x, std::uint32_t y, std::int8_t qp) { maps.qp_y[(y >> 3) * maps.min_cb_stride + (x >> 3)] = qp; }

  // The group is started before the reset flag and delta are set, because derive_qp_y reads both;
  // the result is read back from qp_y_current.
  std::int32_t predict(std::uint32_t x, std::uint32_t y, bool reset, std::int32_t delta = 0) {
    start_quantization_group(maps.qp);
    maps.qp.qp_prev_reset = reset;
    maps.qp.CuQpDeltaVal = delta;
    derive_qp_y(maps, 3, 30, x, y);
    return maps.qp.qp_y_current;
  }
};

TEST_F(Quantization, QpYFromPredictionAndDeltaWrapsAtEveryBitDepth) {
  struct Case {
    unsigned bit_depth;
    std::int32_t prediction, delta, qp_y;
  };
  // ((qPY_PRED + CuQpDeltaVal + 52 + 2 × QpBdOffsetY) % (52 + QpBdOffsetY)) − QpBdOffsetY.
  const Case cases[] = {
      {8, 3, -5, 50},     // (50 + 52) % 52: below 0 wraps to the top
      {8, 30, 0, 30},  {8, 51, 1, 0},    {8, 26, -26, 0},  {8, 26, 25, 51},
      {10, -10, -2, -12},  // QpBdOffsetY 12: the lowest QpY
      {10, 51, 1, -12},    // (52 + 52 + 24) % 64 = 0 → −12: the wrap above
      {10, 0, -6, -6},     {10, 40, 31, 7},
      {12, 0, -24, -24},   // QpBdOffsetY 24
      {12, 51, 37, 12},    // (88 + 52 + 48) % 76 = 36 → 12
      {12, -24, -1, 51},
  };
  // For 12 bits, −24 − 1: (−25 + 52 + 48) % 76 = 75, minus 24 gives 51, the wrap below the lowest
  // value.
  for (Case c : cases) {
    EXPECT_EQ(qp_y_with_delta(c.prediction, c.delta, c.bit_depth), c.qp_y)
        << c.bit_depth << " bits, " << c.prediction << " + " << c.delta;
  }
}

TEST_F(Quantization, DeltaRangeGrowsWithTheBitDepth) {
  struct Case {
    unsigned bit_depth;
    std::int32_t lowest, highest;
  };
  // The bounds are −(26 + QpBdOffsetY / 2) and 25 + QpBdOffsetY / 2, with QpBdOffsetY 0, 12 and 24
  // for 8, 10 and 12 bits.
  for (Case c : {Case{8, -26, 25}, Case{10, -32, 31}, Case{12, -38, 37}}) {
    EXPECT_TRUE(cu_qp_delta_in_range(c.lowest, c.bit_depth));
    EXPECT_TRUE(cu_qp_delta_in_range(c.highest, c.bit_depth));
    EXPECT_FALSE(cu_qp_delta_in_range(c.lowest - 1, c.bit_depth));
    EXPECT_FALSE(cu_qp_delta_in_range(c.highest + 1, c.bit_depth));
  }
}

TEST_F(Quantization, ChromaQpThroughTheTable) {
  struct Case {
    std::int32_t qp_y, offsets;
    unsigned bit_depth;
    std::int32_t qp_c;
  };
  // {30, 5} gives qPi 35 like {35, 0}; above 43 the result is qPi − 6, e.g. 44 → 38; for 10 bits
  // −12 − 12 = −24 is clipped up to −12, for 12 bits −29 up to −24.
  const Case cases[] = {
      {35, 0, 8, 33},   {30, 5, 8, 33},   {50, 0, 8, 44},  {29, 0, 8, 29}, {43, 0, 8, 37},
      {44, 0, 8, 38},   {51, 12, 8, 51},  // qPi clipped to 57
      {-3, 0, 8, 0},    // clipped to −QpBdOffsetC = 0
      {-3, 0, 10, -3},  // negative qPi stays below 30
      {-12, -12, 10, -12},
      {-24, -5, 12, -24},
  };
  for (Case c : cases) EXPECT_EQ(chroma_qp(c.qp_y, c.offsets, c.bit_depth), c.qp_c) << c.qp_y << " + " << c.offsets;
}

TEST_F(Quantization, CuQpDeltaAbsBins) {
  // Context-coded unary prefix of up to five bins, then a 0th order Exp-Golomb suffix.
  for (std::uint32_t value : {0u, 1u, 4u, 5u, 6u, 7u, 12u, 26u, 38u, 100u}) {
    test::BitWriter writer;
    test::CabacEncoder encoder(writer);
    ContextSet encoding = init_contexts(30, 2, false);
    // The first prefix bin uses context offset 0 and the later ones offset 1; five 1s mean the
    // value is at least 5.
    for (std::uint32_t i = 0; i < std::min(value, 5u); ++i)
      encoder.encode_decision(encoding[ctx::kCuQpDeltaAbs + (i == 0 ? 0 : 1)], 1);
    // Below 5 a 0 ends the prefix, in the context of its position.
    if (value < 5) {
      encoder.encode_decision(encoding[ctx::kCuQpDeltaAbs + (value == 0 ? 0 : 1)], 0);
    } else {
      // Suffix order k is the number of leading 1s, the smallest with suffix < 2^(k+1) − 1; e.g.
      // 26 gives suffix 21, order 4, bits 11110, then 21 − 15 = 6 in 4 bits.
      std::uint32_t suffix = value - 5;
      unsigned order = 0;
      while (suffix >= (2u << order) - 1) ++order;
      for (unsigned i = 0; i < order; ++i) encoder.encode_bypass(1);
      encoder.encode_bypass(0);
      encoder.encode_bypass_bits(suffix - ((1u << order) - 1), order);
    }
    // Decoding this terminate bin back as 1 shows the decoder consumed exactly the bins written
    // before it.
    encoder.encode_terminate(1);
    auto cabac = start_cabac(writer.bytes(), 0).value();
    // Fresh contexts with the same initialisation, so decoding starts from the states encoding
    // started from.
    ContextSet decoding = init_contexts(30, 2, false);
    EXPECT_EQ(decode_cu_qp_delta_abs(cabac, decoding), value);
    EXPECT_EQ(cabac.decode_terminate(), 1u) << value;
  }
}

TEST_F(Quantization, LeftAndAboveGroupsInsideTheCtbElseThePreviousQp) {
  // Both cells lie inside the CTB at (32, 32) and away from its edges; the expectations treat
  // cells not set here as 0, as the (64, 48) and (72, 32) cases show.
  set_qp(40, 48, 20);  // left of (48, 48)
  set_qp(48, 40, 25);  // above it
  maps.qp.qp_y_prev = 40;
  EXPECT_EQ(predict(48, 48, false), (20 + 25 + 1) >> 1);
  EXPECT_EQ(predict(52, 52, false), 23) << "the group's origin decides";
  EXPECT_EQ(predict(64, 48, false), (40 + 0 + 1) >> 1) << "left edge of a CTB: qPY_PREV for the left";
  EXPECT_EQ(predict(72, 32, false), (0 + 40 + 1) >> 1) << "top edge of a CTB: qPY_PREV for the above";
  EXPECT_EQ(predict(64, 32, false), 40);
  EXPECT_EQ(predict(64, 32, true), 30) << "the first group of a slice, tile or row predicts from SliceQpY";
  EXPECT_FALSE(maps.qp.qp_prev_reset) << "only its first group";
  EXPECT_EQ(predict(48, 48, false, -30), 45) << "(23 − 30 + 52) % 52";
}

TEST_F(Quantization, OneGroupKeepsItsPredictionAcrossCodingUnits) {
  maps.qp.qp_y_prev = 40;
  EXPECT_EQ(predict(0, 0, false), 40);
  // Stores the group's QpY into the map and into qp_y_prev, as the checks below show.
  record_qp_y(maps, 0, 0, 3);
  maps.qp.qp_y_prev = 10;  // a later coding unit of the same group ends with another QpY
  maps.qp.CuQpDeltaVal = 2;
  // No start_quantization_group here, so this coding unit stays in the same group and keeps the
  // prediction 40 despite the new qp_y_prev, adding its delta 2.
  derive_qp_y(maps, 3, 30, 0, 0);
  EXPECT_EQ(maps.qp.qp_y_current, 42) << "the group's qPY_PRED plus its delta";
  record_qp_y(maps, 0, 0, 3);
  EXPECT_EQ(maps.qp_y[0], 42);
  EXPECT_EQ(maps.qp.qp_y_prev, 42) << "the last coding unit's QpY predicts the next group";
}

}  // namespace
}  // namespace quib::hevc::quantization_test
