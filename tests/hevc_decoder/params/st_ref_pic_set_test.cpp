/*
 * Checks parse_st_ref_pic_set, which reads one short-term reference picture set and derives its
 * signed POC deltas and used flags. Each test describes the syntax in an StRpsSyntax, writes it to
 * bits and reads it back through parse_set. parse_set passes the set's index, the total count and
 * the sets parsed before it, and prediction tests hand in reference sets built directly. The cases
 * cover explicit deltas, prediction from an earlier set, the ordering of both lists, and the
 * slice-header set whose reference is chosen by delta_idx_minus1.
 */
#include "hevc_decoder/params/st_ref_pic_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/hevc_decoder/support/parameter_set_builders.h"

namespace quib::hevc::st_ref_pic_set_test {
namespace {

using test::BitWriter;
using test::StRpsSyntax;

// Ends the written bits with trailing_bits before reading them back. On failure it records the
// error text and returns an empty set, so the later expectations fail instead of the test
// stopping.
StRefPicSet parse_set(const StRpsSyntax& syntax, std::uint32_t idx, std::uint32_t count,
                      const std::vector<StRefPicSet>& previous) {
  BitWriter w;
  test::write_st_ref_pic_set(w, idx, count, syntax);
  w.trailing_bits();
  BitReader reader(w.bytes());
  auto set = parse_st_ref_pic_set(reader, idx, count, previous);
  EXPECT_TRUE(set.has_value()) << hevc_error_text(set.error());
  return set.value_or(StRefPicSet{});
}

TEST(StRefPicSet, ExplicitDeltasAccumulate) {
  StRpsSyntax syntax;
  syntax.delta_poc_s0_minus1 = {0, 1};
  syntax.used_by_curr_pic_s0_flag = {true, false};
  syntax.delta_poc_s1_minus1 = {2, 0};
  syntax.used_by_curr_pic_s1_flag = {false, true};
  StRefPicSet set = parse_set(syntax, 0, 1, {});
  // S0 deltas accumulate downward, −(0 + 1) = −1 then −1 − (1 + 1) = −3. S1 deltas accumulate
  // upward, 2 + 1 = 3 then 3 + (0 + 1) = 4.
  EXPECT_EQ(set.DeltaPocS0, (std::vector<std::int32_t>{-1, -3}));
  EXPECT_EQ(set.UsedByCurrPicS0, (std::vector<bool>{true, false}));
  EXPECT_EQ(set.DeltaPocS1, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(set.UsedByCurrPicS1, (std::vector<bool>{false, true}));
  EXPECT_EQ(set.NumNegativePics, 2u);
  EXPECT_EQ(set.NumPositivePics, 2u);
}

// deltaRps is abs_minus1 + 1, negated when negative. used and use_delta need one entry per picture
// of the reference set plus one for deltaRps itself.
StRpsSyntax predicted(bool negative, std::uint32_t abs_minus1, std::vector<bool> used, std::vector<bool> use_delta) {
  StRpsSyntax syntax;
  syntax.inter_ref_pic_set_prediction_flag = true;
  syntax.delta_rps_sign = negative;
  syntax.abs_delta_rps_minus1 = abs_minus1;
  syntax.used_by_curr_pic_flag = std::move(used);
  syntax.use_delta_flag = std::move(use_delta);
  return syntax;
}

TEST(StRefPicSet, PredictionAddsTheDeltaItself) {
  StRefPicSet reference{{-1}, {}, {true}, {}, 1, 0};
  // Index 1 of 2 predicts from set 0 with deltaRps −1. The reference has no S1, so deltaRps itself
  // comes first, then −1 − 1 = −2.
  StRefPicSet set = parse_set(predicted(true, 0, {true, true}, {true, true}), 1, 2, {reference});
  EXPECT_EQ(set.DeltaPocS0, (std::vector<std::int32_t>{-1, -2}));
  EXPECT_TRUE(set.DeltaPocS1.empty());
}

TEST(StRefPicSet, PredictionFollowsUseDeltaAndKeepsUsedFlags) {
  // Reference: S0 = -1, -3; S1 = 2. deltaRps = +1. Entry j: 0 → -1+1 = 0 (never kept),
  // 1 → -2 (kept, not used), 2 → 3 (use_delta 0: dropped), 3 → deltaRps = 1 (kept, used).
  StRefPicSet reference{{-1, -3}, {2}, {true, true}, {true}, 2, 1};
  StRefPicSet set =
      parse_set(predicted(false, 0, {true, false, false, true}, {true, true, false, true}), 1, 2, {reference});
  EXPECT_EQ(set.DeltaPocS0, (std::vector<std::int32_t>{-2}));
  EXPECT_EQ(set.UsedByCurrPicS0, (std::vector<bool>{false}));
  EXPECT_EQ(set.DeltaPocS1, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(set.UsedByCurrPicS1, (std::vector<bool>{true}));
}

TEST(StRefPicSet, PredictionOrdersBothSides) {
  // Reference: S0 = -2, -4; S1 = 1, 3; deltaRps = -2. S0 takes S1's shifted values from
  // the far end (3 - 2 = 1 is not negative, 1 - 2 = -1), then -2 itself, then S0's
  // shifted -4, -6; S1 takes only 3 - 2 = 1.
  StRefPicSet reference{{-2, -4}, {1, 3}, {true, true}, {true, true}, 2, 2};
  std::vector<bool> all(5, true);
  // Index 2 of 3 predicts from previous[1], the set just before it, so the empty previous[0] is
  // never used. abs_delta_rps_minus1 1 with the sign set gives deltaRps −2, and the five flags
  // cover four reference pictures plus deltaRps.
  StRefPicSet set = parse_set(predicted(true, 1, all, all), 2, 3, {StRefPicSet{}, reference});
  EXPECT_EQ(set.DeltaPocS0, (std::vector<std::int32_t>{-1, -2, -4, -6}));
  EXPECT_EQ(set.DeltaPocS1, (std::vector<std::int32_t>{1}));
}

TEST(StRefPicSet, SliceHeaderSetPicksItsReferenceByDeltaIdx) {
  StRefPicSet first{{-1}, {}, {true}, {}, 1, 0};
  StRefPicSet second{{-5}, {}, {true}, {}, 1, 0};
  StRpsSyntax syntax = predicted(true, 0, {true, true}, {true, true});
  syntax.delta_idx_minus1 = 1;  // stRpsIdx 2 - 2 = set 0
  // An index equal to the count is the slice-header set. Predicting from the second set would have
  // given −1 and −6 instead of −1 and −2.
  StRefPicSet set = parse_set(syntax, 2, 2, {first, second});
  EXPECT_EQ(set.DeltaPocS0, (std::vector<std::int32_t>{-1, -2}));
}

}  // namespace
}  // namespace quib::hevc::st_ref_pic_set_test
