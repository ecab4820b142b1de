// Merge candidate lists: spatial pruning, availability, parallel merge regions, shared
// lists of 8 × 8 coding units, temporal, combined bi-predictive and zero candidates.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hevc_decoder/inter/merge_candidates.h"
#include "hevc_decoder/slice/slice_header.h"
#include "tests/hevc_decoder/support/motion_fields.h"

namespace quib::hevc::merge_candidates_test {
namespace {

using test::bi;
using test::l0;
using test::l1;

// A P slice at POC 8 with two list 0 references, POC 4 and POC 0. Two active references let the
// zero candidates step through r0 and r1 before repeating r0.
SliceContext p_slice(std::uint32_t merge_candidates = 5) {
  SliceContext slice;
  slice.slice_type = kSliceP;
  slice.poc = 8;
  slice.ref_pocs_l0 = {4, 0};
  slice.num_ref_idx_l0_active = 2;
  slice.max_num_merge_cand = merge_candidates;
  return slice;
}

// A B slice at POC 8 with one reference in each list, POC 4 before and POC 12 after, so the zero
// candidates repeat reference 0 in both lists.
SliceContext b_slice() {
  SliceContext slice;
  slice.slice_type = kSliceB;
  slice.poc = 8;
  slice.ref_pocs_l0 = {4};
  slice.ref_pocs_l1 = {12};
  slice.num_ref_idx_l0_active = 1;
  slice.num_ref_idx_l1_active = 1;
  slice.max_num_merge_cand = 5;
  return slice;
}

// Only the first count entries are described; entries past count are ignored.
std::vector<std::string> described(const MergeList& list) {
  std::vector<std::string> text;
  for (unsigned i = 0; i < list.count; ++i) text.push_back(test::describe(list.entries[i]));
  return text;
}

// The list is built at the slice's max_num_merge_cand size.
std::vector<std::string> list_of(const CodingMaps<std::uint8_t>& maps, const SliceContext& slice,
                                 const MergeRequest& request) {
  return described(merge_candidate_list(maps, slice, request, slice.max_num_merge_cand));
}

// The five neighbours of the 8 × 8 block at (16, 16), the first of CTB 5.
struct Neighbours {
  std::optional<BlockMotion> a1, b1, b0, a0, b2;
};

// Each neighbour is a 4 × 4 motion block covering the sample H.265 names for the 8 × 8 block at
// (16, 16): A1 (15, 23), B1 (23, 15), B0 (24, 15), A0 (15, 24) and B2 (15, 15). An empty optional
// writes nothing at that position.
void place(CodingMaps<std::uint8_t>& maps, const Neighbours& n) {
  auto put = [&](const std::optional<BlockMotion>& motion, std::uint32_t x, std::uint32_t y) {
    if (motion) test::set_motion(maps, x, y, 4, 4, *motion);
  };
  put(n.a1, 12, 20);
  put(n.b1, 20, 12);
  put(n.b0, 24, 12);
  put(n.a0, 12, 24);
  put(n.b2, 12, 12);
}

// Partition index 0 of a 2Nx2N unit at (16, 16).
const MergeRequest kBlockAt16{PuRect{16, 16, 8, 8}, 3, kPart2Nx2N, 0};

TEST(MergeCandidates, SpatialCandidatesArePrunedPairwise) {
  const BlockMotion a = l0(4, 0), b = l0(8, 0), c = l0(12, 0), d = l0(16, 0), e = l0(20, 0);
  struct Case {
    const char* what;
    Neighbours neighbours;
    std::vector<std::string> expected;
  };
  // Pruning compares only B1 with A1, B0 with B1, A0 with A1, and B2 with A1 and B1. So B0 is
  // dropped as a copy of B1 even though B1 was itself dropped. Zero candidates fill each list
  // after the spatial ones.
  const Case cases[] = {
      {"all different: B2 is not needed once four are found",
       {a, b, c, d, e},
       {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(16,0)r0", "L0(0,0)r0"}},
      {"intra A0: B2 joins", {a, b, c, std::nullopt, e}, {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(20,0)r0", "L0(0,0)r0"}},
      {"B1 a copy of A1", {a, a, c, d, e}, {"L0(4,0)r0", "L0(12,0)r0", "L0(16,0)r0", "L0(20,0)r0", "L0(0,0)r0"}},
      {"B0 a copy of B1, which itself was dropped as a copy of A1",
       {a, a, a, d, e},
       {"L0(4,0)r0", "L0(16,0)r0", "L0(20,0)r0", "L0(0,0)r0", "L0(0,0)r1"}},
      {"A0 a copy of A1", {a, b, c, a, e}, {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(20,0)r0", "L0(0,0)r0"}},
      {"B2 a copy of B1", {a, b, c, std::nullopt, b}, {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(0,0)r0", "L0(0,0)r1"}},
      {"B2 a copy of A1", {a, b, c, std::nullopt, a}, {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(0,0)r0", "L0(0,0)r1"}},
      {"the same vector with another reference is other motion",
       {a, l0(4, 0, 1), c, d, e},
       {"L0(4,0)r0", "L0(4,0)r1", "L0(12,0)r0", "L0(16,0)r0", "L0(0,0)r0"}},
      {"A1 and B0 are never compared", {a, b, a, d, e}, {"L0(4,0)r0", "L0(8,0)r0", "L0(4,0)r0", "L0(16,0)r0", "L0(0,0)r0"}},
      {"no neighbour: zero candidates over both references, then reference 0",
       {},
       {"L0(0,0)r0", "L0(0,0)r1", "L0(0,0)r0", "L0(0,0)r0", "L0(0,0)r0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto maps = test::motion_test_maps(6);
    place(maps, c.neighbours);
    EXPECT_EQ(list_of(maps, p_slice(), kBlockAt16), c.expected);
  }
}

TEST(MergeCandidates, ConstructionStopsAtTheListSize) {
  auto maps = test::motion_test_maps(6);
  place(maps, {l0(4, 0), l0(8, 0), l0(12, 0), l0(16, 0), l0(20, 0)});
  // A list size of 2 stops after A1 and B1.
  EXPECT_EQ(list_of(maps, p_slice(2), kBlockAt16), (std::vector<std::string>{"L0(4,0)r0", "L0(8,0)r0"}));
  // merge_motion returns the entry at the given index; entry 3 of the five is A0, L0(16,0).
  EXPECT_EQ(test::describe(merge_motion(maps, p_slice(5), kBlockAt16, 3)), "L0(16,0)r0");
  EXPECT_EQ(test::describe(merge_motion(maps, p_slice(1), kBlockAt16, 0)), "L0(4,0)r0");
}

TEST(MergeCandidates, OtherSlicesTilesAndUndecodedBlocksAreUnavailable) {
  struct Case {
    const char* what;
    std::uint32_t slice_of_4, tile_of_1;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"all usable", 0, 0, {"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(16,0)r0"}},
      {"the CTB on the left in another slice: A1 and A0 go", 7, 0, {"L0(8,0)r0", "L0(12,0)r0", "L0(20,0)r0"}},
      {"the CTB above in another tile: B1 and B0 go", 0, 1, {"L0(4,0)r0", "L0(16,0)r0", "L0(20,0)r0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto maps = test::motion_test_maps(6);
    // slice_addr[4] is the CTB left of CTB 5, holding A1 and A0, and tile_id[1] is the CTB above,
    // holding B1 and B0. B2 at (12, 12) lies in CTB 0 and stays.
    maps.slice_addr[4] = c.slice_of_4;
    maps.tile_id[1] = c.tile_of_1;
    place(maps, {l0(4, 0), l0(8, 0), l0(12, 0), l0(16, 0), l0(20, 0)});
    auto list = list_of(maps, p_slice(), kBlockAt16);
    // The list is cut to the expected length so that only the spatial candidates are compared.
    list.resize(c.expected.size());
    EXPECT_EQ(list, c.expected);
  }
  // A whole CTB: its below-left neighbour lies in the next CTB row, not decoded yet,
  // whatever its motion field says.
  auto maps = test::motion_test_maps(6);
  // A1 (15, 31) falls in the 4 × 4 at (12, 28), and A0 (15, 32) in the one at (12, 32). With a
  // list size of 2, the list is A1 followed by a zero candidate.
  test::set_motion(maps, 12, 32, 4, 4, l0(24, 0));
  test::set_motion(maps, 12, 28, 4, 4, l0(28, 0));
  const MergeRequest whole_ctb{PuRect{16, 16, 16, 16}, 4, kPart2Nx2N, 0};
  EXPECT_EQ(list_of(maps, p_slice(2), whole_ctb), (std::vector<std::string>{"L0(28,0)r0", "L0(0,0)r0"}));
}

TEST(MergeCandidates, ParallelMergeLevelAndPartitions) {
  auto maps = test::motion_test_maps(6);
  // An 8 × 8 coding unit at (24, 24): its neighbours A1, B1 and B2 lie in its 16 × 16
  // merge region, B0 and A0 are not decoded.
  test::set_motion(maps, 16, 16, 16, 8, l0(4, 0));
  test::set_motion(maps, 16, 24, 8, 8, l0(8, 0));
  const MergeRequest corner{PuRect{24, 24, 8, 8}, 3, kPart2Nx2N, 0};
  SliceContext slice = p_slice(2);
  // Without a merge level, A1 (23, 31) falls in the 8 × 8 at (16, 24), giving L0(8,0), and B1 (31,
  // 23) falls in the 16 × 8 at (16, 16), giving L0(4,0). The list of two ends there.
  EXPECT_EQ(list_of(maps, slice, corner), (std::vector<std::string>{"L0(8,0)r0", "L0(4,0)r0"}));
  // With Log2ParMrgLevel 4, 24 >> 4 and 23 >> 4 are both 1. Every neighbour in the same 16 × 16
  // region then counts as unavailable, and only zero candidates remain.
  slice.log2_par_mrg_level = 4;
  EXPECT_EQ(list_of(maps, slice, corner), (std::vector<std::string>{"L0(0,0)r0", "L0(0,0)r1"}));

  // The second prediction unit of a vertical pair never takes A1 (inside the first
  // unit), of a horizontal pair never B1.
  auto pair_maps = test::motion_test_maps(6);
  test::set_motion(pair_maps, 16, 16, 8, 16, l0(40, 0));  // the first unit of a 16 × 16 Nx2N
  test::set_motion(pair_maps, 28, 12, 4, 4, l0(8, 0));    // B1 of the second unit
  // For the Nx2N second unit at (24, 16), A1 (23, 31) lies in the first unit, so B1 (31, 15) gives
  // the only entry.
  EXPECT_EQ(list_of(pair_maps, p_slice(1), MergeRequest{PuRect{24, 16, 8, 16}, 4, kPartNx2N, 1}),
            (std::vector<std::string>{"L0(8,0)r0"}));
  auto rows_maps = test::motion_test_maps(6);
  test::set_motion(rows_maps, 16, 16, 16, 4, l0(40, 0));  // the first unit of a 16 × 16 2NxnU
  test::set_motion(rows_maps, 12, 28, 4, 4, l0(16, 0));   // A1 of the second unit
  test::set_motion(rows_maps, 12, 16, 4, 4, l0(20, 0));   // B2 of the second unit
  // For the 2NxnU second unit at (16, 20), B1 (31, 19) lies in the first unit, so A1 (15, 31) and
  // B2 (15, 19) give the list.
  EXPECT_EQ(list_of(rows_maps, p_slice(2), MergeRequest{PuRect{16, 20, 16, 12}, 4, kPart2NxnU, 1}),
            (std::vector<std::string>{"L0(16,0)r0", "L0(20,0)r0"}));
}

TEST(MergeCandidates, EightByEightCodingUnitsShareOneListUnderAParallelMergeLevel) {
  auto maps = test::motion_test_maps(6);
  place(maps, {l0(4, 0), l0(8, 0), l0(12, 0), l0(16, 0), l0(20, 0)});
  test::set_motion(maps, 16, 16, 4, 8, l0(40, 0));  // the first 4 × 8 unit, already decoded
  SliceContext slice = p_slice();
  const MergeRequest first{PuRect{16, 16, 4, 8}, 3, kPartNx2N, 0};
  const MergeRequest second{PuRect{20, 16, 4, 8}, 3, kPartNx2N, 1};
  const auto own_second = list_of(maps, slice, second);
  EXPECT_EQ(own_second[0], "L0(8,0)r0") << "A1 of the second unit is the first unit: skipped";
  // Log2ParMrgLevel 3 is above 2, so each prediction unit of the 8 × 8 coding unit takes the list
  // of the whole unit, the same one kBlockAt16 gets.
  slice.log2_par_mrg_level = 3;
  const auto shared = list_of(maps, slice, kBlockAt16);
  EXPECT_EQ(shared, (std::vector<std::string>{"L0(4,0)r0", "L0(8,0)r0", "L0(12,0)r0", "L0(16,0)r0", "L0(0,0)r0"}));
  EXPECT_EQ(list_of(maps, slice, first), shared);
  EXPECT_EQ(list_of(maps, slice, second), shared);
}

TEST(MergeCandidates, TemporalCandidateFromTheCollocatedPicture) {
  // The collocated picture (POC 4) predicted from POC 0: its 16 × 16 grid blocks at
  // (48, 32), below right of the block at (40, 32), and at (32, 32), the block's centre.
  auto collocated = test::collocated_picture(4, {0});
  // The motion field has 16 entries per row of 4 × 4 units, so position (x, y) sits at (y / 4) *
  // 16 + x / 4.
  collocated->motion[(32 / 4) * 16 + 48 / 4] = l0(8, -8);
  collocated->motion[(32 / 4) * 16 + 32 / 4] = l0(-4, 4);
  struct Case {
    const char* what;
    PuRect pu;
    bool bottom_right_intra;
    std::int32_t current_poc;
    std::string expected;
  };
  // Worked example: the block at (40, 32) has its below-right position at (48, 40), rounded down
  // to the 16 × 16 grid at (48, 32), and its centre at (44, 36), rounded to (32, 32). POC 8 to
  // reference 4 and the collocated 4 to 0 are both distances of 4, so the vector stays the same.
  // At POC 6 the distance is 2 of 4, and (8, −8) halves to (4, −4).
  const Case cases[] = {
      {"below right, same distance", {40, 32, 8, 8}, false, 8, "L0(8,-8)r0"},
      {"below right intra: the centre", {40, 32, 8, 8}, true, 8, "L0(-4,4)r0"},
      {"below right in the next CTB row: the centre", {40, 40, 8, 8}, false, 8, "L0(-4,4)r0"},
      {"scaled to half the distance", {40, 32, 8, 8}, false, 6, "L0(4,-4)r0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // collocated is shared across cases, so its below-right entry is reset each time: pred_flags 0
    // marks it intra, 1 marks list 0.
    collocated->motion[(32 / 4) * 16 + 48 / 4].pred_flags = c.bottom_right_intra ? 0 : 1;
    auto maps = test::motion_test_maps(16);
    // A list of one: with no spatial neighbours placed, the temporal candidate comes first.
    SliceContext slice = p_slice(1);
    slice.poc = c.current_poc;
    slice.ref_pocs_l0 = {4};
    slice.num_ref_idx_l0_active = 1;
    slice.slice_temporal_mvp_enabled_flag = true;
    slice.collocated = collocated;
    EXPECT_EQ(list_of(maps, slice, MergeRequest{c.pu, 3, kPart2Nx2N, 0}), std::vector<std::string>{c.expected});
  }
}

TEST(MergeCandidates, CombinedBiPredictiveThenZeroCandidatesInBSlices) {
  auto maps = test::motion_test_maps(6);
  // A1 has list 0 only and B1 list 1 only, so the combined candidate takes list 0 of A1 and list 1
  // of B1. The reverse pair finds no list 0 in B1. Zero bi-predictive candidates with reference 0
  // then fill the list.
  place(maps, {l0(4, 0), l1(0, 8), std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(list_of(maps, b_slice(), kBlockAt16),
            (std::vector<std::string>{"L0(4,0)r0", "L1(0,8)r0", "BI L0(4,0)r0 L1(0,8)r0", "BI L0(0,0)r0 L1(0,0)r0",
                                      "BI L0(0,0)r0 L1(0,0)r0"}));

  // Both lists name the same picture and the vectors agree: no combination.
  SliceContext same_picture = b_slice();
  same_picture.ref_pocs_l1 = {4};
  auto same_maps = test::motion_test_maps(6);
  place(same_maps, {l0(4, 0), l1(4, 0), std::nullopt, std::nullopt, std::nullopt});
  EXPECT_EQ(list_of(same_maps, same_picture, kBlockAt16)[2], "BI L0(0,0)r0 L1(0,0)r0");

  // An 8 × 4 unit keeps list 0 of a bi-predictive choice.
  const MergeRequest small{PuRect{16, 16, 8, 4}, 3, kPart2NxN, 0};
  // Index 2 is the combined BI candidate of the first list above; for the 8 × 4 unit it is reduced
  // to list 0.
  const BlockMotion chosen = merge_motion(maps, b_slice(), small, 2);
  EXPECT_EQ(test::describe(chosen), "L0(4,0)r0");
  EXPECT_EQ(chosen.mv_l1, (MotionVector{0, 8})) << "list 1 stays in the record";
}

}  // namespace
}  // namespace quib::hevc::merge_candidates_test
