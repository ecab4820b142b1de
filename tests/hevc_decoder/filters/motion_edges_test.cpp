// Boundary strengths of inter blocks: the motion comparison and the recording of a
// block's border and inner edges.

#include <gtest/gtest.h>

#include "hevc_decoder/filters/motion_edges.h"
#include "tests/hevc_decoder/support/motion_fields.h"

namespace quib::hevc::motion_edges_test {
namespace {

using test::bi;
using test::l0;
using test::l1;

// Each case asks whether motion alone separates block q from block p. Pictures are compared by the
// POC that their list and index name, not by the list or the index. Vectors are in quarter samples
// and count as apart when a component differs by 4 or more. For bi-predicted pairs, vectors are
// matched picture by picture, and both pairings are tried when one picture is named twice.
TEST(MotionEdges, StrengthPicturesAndVectorDistances) {
  // List 0 holds POCs 0 and 16, list 1 POCs 16 and 0.
  const std::vector<std::int32_t> list0{0, 16}, list1{16, 0};
  // Both blocks read their reference indices through the same lists.
  const RefPocLists pocs{list0, list1};
  struct Case {
    const char* what;
    BlockMotion q, p;
    bool expected;
  };
  const Case cases[] = {
      {"one picture, vectors less than a sample apart", l0(0, 0), l0(3, -3), false},
      {"one picture, a sample apart horizontally", l0(0, 0), l0(4, 0), true},
      {"one picture, a sample apart vertically", l0(0, 0), l0(0, -4), true},
      {"two pictures", l0(0, 0), l0(0, 0, 1), true},
      {"one picture through the other list", l0(2, 2, 1), l1(0, 0), false},
      {"one block bi-predicted", bi(l0(0, 0), l1(0, 0)), l0(0, 0), true},
      {"bi, the same pair, close", bi(l0(0, 0), l1(0, 0)), bi(l0(3, 0), l1(0, 3)), false},
      {"bi, the same pair, list 1 apart", bi(l0(0, 0), l1(0, 0)), bi(l0(3, 0), l1(0, 4)), true},
      {"bi, the pair crossed, vectors crossed too", bi(l0(0, 0), l1(8, 8)), bi(l0(8, 8, 1), l1(0, 0, 1)), false},
      {"bi, the pair crossed, apart", bi(l0(0, 0), l1(8, 8)), bi(l0(8, 8, 1), l1(4, 0, 1)), true},
      {"bi, one picture twice: close either way round", bi(l0(0, 0), l1(8, 0, 1)), bi(l0(8, 0), l1(0, 0, 1)), false},
      {"bi, one picture twice: apart both ways", bi(l0(0, 0), l1(8, 0, 1)), bi(l0(8, 0), l1(8, 0, 1)), true},
      {"bi, other pictures", bi(l0(0, 0), l1(0, 0)), bi(l0(0, 0, 1), l1(0, 0)), true},
      {"indices outside their lists name one unknown picture", l0(0, 0, 5), l0(1, 1, 7), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(motion_boundary_strength(c.q, pocs, c.p, pocs), c.expected);
  }
}

// One byte per 4 × 4 block, holding the strength of the edge along the left side of the block that
// contains (x, y).
std::uint8_t vertical(const CodingMaps<std::uint8_t>& maps, std::uint32_t x, std::uint32_t y) {
  return maps.vertical_edges[(y / 4) * maps.block_stride + x / 4];
}

// As vertical, for the edge along the top side of the block.
std::uint8_t horizontal(const CodingMaps<std::uint8_t>& maps, std::uint32_t x, std::uint32_t y) {
  return maps.horizontal_edges[(y / 4) * maps.block_stride + x / 4];
}

// The left neighbour at y 16 and the top neighbour at x 16 get no motion, so those edges get 2. A
// neighbour with coefficients gets 1, motion 8 quarter samples away gets 1, and motion 1 away gets
// 0. Inside the block, the halves differ by 4 vertically, so the edge at y 24 is 1. The vertical
// edge at x 24 stays 0 despite the coefficient flag there.
TEST(MotionEdges, RecordBorderEdgesTestIntraCoefficientsAndMotionInnerEdgesMotionOnly) {
  auto maps = test::motion_test_maps();
  SliceContext slice;
  // Gives reference index 0 a POC, so the motion comparison can name its picture.
  slice.ref_pocs_l0 = {0};
  // A 16 × 16 block at (16, 16), its lower half moving one sample down.
  test::set_motion(maps, 16, 16, 16, 8, l0(0, 0));
  test::set_motion(maps, 16, 24, 16, 8, l0(0, 4));
  maps.tb_flags[(16 / 4) * maps.width_in_min_tbs + 24 / 4] = 1;  // coefficients inside: no inner test
  // Along its left and top borders: intra, coefficients beside, far motion, near motion.
  test::set_motion(maps, 12, 20, 4, 4, l0(0, 0));
  test::set_motion(maps, 20, 12, 4, 4, l0(0, 0));
  maps.tb_flags[(20 / 4) * maps.width_in_min_tbs + 12 / 4] = 1;
  maps.tb_flags[(12 / 4) * maps.width_in_min_tbs + 20 / 4] = 1;
  test::set_motion(maps, 12, 24, 4, 4, l0(8, 0));
  test::set_motion(maps, 24, 12, 4, 4, l0(8, 0));
  test::set_motion(maps, 12, 28, 4, 4, l0(1, 4));
  test::set_motion(maps, 28, 12, 4, 4, l0(1, 0));

  record_block_edges(maps, slice, 16, 16, 4);
  EXPECT_EQ((std::array<int, 4>{vertical(maps, 16, 16), vertical(maps, 16, 20), vertical(maps, 16, 24), vertical(maps, 16, 28)}),
            (std::array<int, 4>{2, 1, 1, 0}));
  EXPECT_EQ((std::array<int, 4>{horizontal(maps, 16, 16), horizontal(maps, 20, 16), horizontal(maps, 24, 16), horizontal(maps, 28, 16)}),
            (std::array<int, 4>{2, 1, 1, 0}));
  for (std::uint32_t x = 16; x < 32; x += 4) EXPECT_EQ(horizontal(maps, x, 24), 1) << "inner edge at y 24, x " << x;
  for (std::uint32_t y = 16; y < 32; y += 4) EXPECT_EQ(vertical(maps, 24, y), 0) << "inner edge at x 24, y " << y;
}

TEST(MotionEdges, RecordOnlyEdgesOnTheEightSampleGridInsideThePicture) {
  auto maps = test::motion_test_maps();
  SliceContext slice;
  slice.ref_pocs_l0 = {0};
  test::set_motion(maps, 0, 0, 64, 64, l0(0, 0));
  test::set_motion(maps, 20, 20, 4, 4, l0(16, 0));
  record_block_edges(maps, slice, 20, 20, 2);  // a 4 × 4 block off the grid: nothing
  record_block_edges(maps, slice, 0, 0, 3);    // the picture's corner: no outer edges
  EXPECT_EQ(std::count(maps.vertical_edges.begin(), maps.vertical_edges.end(), 0), std::ptrdiff_t(maps.vertical_edges.size()));
  EXPECT_EQ(std::count(maps.horizontal_edges.begin(), maps.horizontal_edges.end(), 0),
            std::ptrdiff_t(maps.horizontal_edges.size()));
  // The block keeps (0, 0) from the fill, and its left neighbour at (20, 20) has (16, 0), four
  // samples apart, so the left edge gets 1. The top edge gets 0 because y 20 is not a multiple of
  // 8.
  record_block_edges(maps, slice, 24, 20, 2);  // left edge on the grid, top edge not
  EXPECT_EQ(vertical(maps, 24, 20), 1);
  EXPECT_EQ(horizontal(maps, 24, 20), 0);
}

}  // namespace
}  // namespace quib::hevc::motion_edges_test
