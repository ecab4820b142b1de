/*
 * Tests the default scaling lists and the parsing of scaling_list_data(). The expected 8×8
 * defaults are kept as row tables and compared in raster order. Each parse test writes a stream
 * with test::write_scaling_list_data or a BitWriter directly, then parses it into a ScalingLists
 * that starts as the defaults. It checks values derived from the coded deltas: the running value
 * that starts at 8, diagonal scan placement, modulo-256 wrap, DC handling for 16×16 and 32×32, and
 * copying from a reference list.
 */
#include "hevc_decoder/params/scaling_list.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "tests/hevc_decoder/support/parameter_set_builders.h"

namespace quib::hevc::scaling_list_test {
namespace {

using test::BitWriter;

// The default 8×8 matrices by rows, as the tables print them in raster order.
constexpr std::array<std::array<int, 8>, 8> kIntraRows = {{{16, 16, 16, 16, 17, 18, 21, 24},
                                                           {16, 16, 16, 16, 17, 19, 22, 25},
                                                           {16, 16, 17, 18, 20, 22, 25, 29},
                                                           {16, 16, 18, 21, 24, 27, 31, 36},
                                                           {17, 17, 20, 24, 30, 35, 41, 47},
                                                           {18, 19, 22, 27, 35, 44, 54, 65},
                                                           {21, 22, 25, 31, 41, 54, 70, 88},
                                                           {24, 25, 29, 36, 47, 65, 88, 115}}};
// These rows serve matrixIds 3 to 5 of sizeIds 1–3, and kIntraRows serves matrixIds 0 to 2.
constexpr std::array<std::array<int, 8>, 8> kInterRows = {{{16, 16, 16, 16, 17, 18, 20, 24},
                                                           {16, 16, 16, 17, 18, 20, 24, 25},
                                                           {16, 16, 17, 18, 20, 24, 25, 28},
                                                           {16, 17, 18, 20, 24, 25, 28, 33},
                                                           {17, 18, 20, 24, 25, 28, 33, 41},
                                                           {18, 20, 24, 25, 28, 33, 41, 54},
                                                           {20, 24, 25, 28, 33, 41, 54, 71},
                                                           {24, 25, 28, 33, 41, 54, 71, 91}}};

TEST(ScalingLists, DefaultsAreTheTablesInRasterOrder) {
  ScalingLists lists = default_scaling_lists();
  for (int matrix_id = 0; matrix_id < 6; ++matrix_id) {
    // sizeId 0 is 4×4, so only the first 16 of its 64 slots are used, each holding 16; the rest
    // must stay 0.
    for (int i = 0; i < 64; ++i) EXPECT_EQ(lists.lists[0][matrix_id][i], i < 16 ? 16 : 0);
    // sizeIds 1 to 3 each store an 8×8 matrix at index x + 8·y.
    for (int size_id = 1; size_id < 4; ++size_id) {
      const auto& rows = matrix_id < 3 ? kIntraRows : kInterRows;
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          EXPECT_EQ(lists.lists[size_id][matrix_id][x + 8 * y], rows[y][x])
              << "sizeId " << size_id << " matrixId " << matrix_id << " x " << x << " y " << y;
        }
      }
    }
  }
  // Every default DC value is 16.
  for (const auto& row : lists.dc) {
    for (auto dc : row) EXPECT_EQ(dc, 16);
  }
}

// The lists after scaling_list_data() with the list at (size_id, matrix_id) written by
// `list` and every other one predicted from its default.
ScalingLists parse_with(int size_id, int matrix_id, const std::function<void(BitWriter&)>& list) {
  BitWriter w;
  test::write_scaling_list_data(w, size_id, matrix_id, list);
  w.trailing_bits();
  // The parse writes into lists, which starts as the defaults; a result with no value fails the
  // test, but the lists are still returned.
  ScalingLists lists = default_scaling_lists();
  BitReader reader(w.bytes());
  EXPECT_TRUE(parse_scaling_list_data(reader, lists).has_value());
  return lists;
}

TEST(ScalingLists, DeltaZeroEverywhereKeepsTheDefaults) {
  // -1 names no slot, so every list is predicted from its default and the result must equal the
  // defaults.
  ScalingLists lists = parse_with(-1, -1, [](BitWriter&) {});
  EXPECT_EQ(lists, default_scaling_lists());
}

TEST(ScalingLists, CodedFourByFourWithZeroDeltasIsFlatEight) {
  ScalingLists lists = parse_with(0, 2, [](BitWriter& w) {
    // The flag selects explicit coding; 4×4 has no DC, so the 16 deltas start from a running value
    // of 8, and zero deltas keep every coefficient at 8.
    w.flag(true);
    for (int i = 0; i < 16; ++i) w.se(0);
  });
  for (int i = 0; i < 16; ++i) EXPECT_EQ(lists.lists[0][2][i], 8);
  EXPECT_EQ(lists.lists[0][1][0], 16) << "other lists keep their defaults";
}

TEST(ScalingLists, CodedValuesLandAtTheirDiagonalScanPositions) {
  // Coefficient i of the coded order gets the value 9 + i.
  ScalingLists lists = parse_with(1, 4, [](BitWriter& w) {
    w.flag(true);
    // Each delta of 1 raises the running value from 8, so scan position i holds 9 + i, and
    // position 63 holds 72.
    for (int i = 0; i < 64; ++i) w.se(1);
  });
  const auto& slot = lists.lists[1][4];
  EXPECT_EQ(slot[0], 9);           // (0, 0), scan position 0
  EXPECT_EQ(slot[8], 10);          // (0, 1), scan position 1
  EXPECT_EQ(slot[1], 11);          // (1, 0), scan position 2
  EXPECT_EQ(slot[16], 12);         // (0, 2), scan position 3
  EXPECT_EQ(slot[9], 13);          // (1, 1), scan position 4
  EXPECT_EQ(slot[2], 14);          // (2, 0), scan position 5
  EXPECT_EQ(slot[7 + 8 * 7], 72);  // (7, 7), scan position 63
}

TEST(ScalingLists, DcCoefficientStartsTheListAndValuesWrapModulo256) {
  // 16×16 stores its DC in dc[size_id - 2], so matrixId 5 lands in dc[0][5], and the first
  // coefficient delta is added to that DC value.
  ScalingLists lists = parse_with(2, 5, [](BitWriter& w) {
    w.flag(true);
    w.se(242);  // dc = 250
    w.se(10);   // 260 wraps to 4
    for (int i = 1; i < 64; ++i) w.se(0);
  });
  EXPECT_EQ(lists.dc[0][5], 250);
  EXPECT_EQ(lists.lists[2][5][0], 4);
  // The zero deltas after the wrap keep every later coefficient at 4.
  EXPECT_EQ(lists.lists[2][5][63], 4);

  ScalingLists sixteen = parse_with(2, 0, [](BitWriter& w) {
    w.flag(true);
    // A DC of 8 + 8 gives 16.
    w.se(8);
    for (int i = 0; i < 64; ++i) w.se(0);
  });
  EXPECT_EQ(sixteen.dc[0][0], 16);
}

TEST(ScalingLists, ThirtyTwoByThirtyTwoInterCopiesIntraWithItsDc) {
  BitWriter w;
  // For sizeIds 0 to 2, each of the six matrices is predicted with delta 0, which keeps its
  // default.
  for (int s = 0; s < 3; ++s) {
    for (int m = 0; m < 6; ++m) {
      w.flag(false);
      w.ue(0);
    }
  }
  w.flag(true);  // sizeId 3, matrixId 0: coded, dc 20, every value 7
  // The DC is 8 + 12 = 20; the first delta of -13 brings the running value to 7, and the zero
  // deltas hold it there.
  w.se(12);
  w.se(-13);
  for (int i = 1; i < 64; ++i) w.se(0);
  w.flag(false);  // sizeId 3, matrixId 3: refMatrixId = 3 - 1 × 3 = 0
  w.ue(1);
  w.trailing_bits();
  ScalingLists lists = default_scaling_lists();
  BitReader reader(w.bytes());
  ASSERT_TRUE(parse_scaling_list_data(reader, lists).has_value());
  // Predicting from the reference copies the coefficients and, for 32×32, the DC as well, which is
  // checked in dc[1].
  EXPECT_EQ(lists.lists[3][3], lists.lists[3][0]);
  EXPECT_EQ(lists.lists[3][3][10], 7);
  EXPECT_EQ(lists.dc[1][3], 20);
  EXPECT_EQ(lists.lists[3][4], default_scaling_lists().lists[3][4]) << "unused chroma 32×32 slots keep defaults";
}

}  // namespace
}  // namespace quib::hevc::scaling_list_test
