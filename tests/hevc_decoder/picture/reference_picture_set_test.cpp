/*
 * Tests the three stages of reference picture handling against hand-made pictures and headers.
 * derive_rps turns a slice header into POC lists, mark_dpb marks buffer pictures against them, and
 * clean_dpb removes pictures that are unreferenced and already output. The later tests then build
 * the slice's reference lists with setup_ref_lists and find_reference_pictures, including their
 * error cases. The last argument of these calls is the log2 of MaxPicOrderCntLsb (4 gives 16, 8
 * gives 256). Markings are 0 for unused, 1 for short-term and 2 for long-term.
 */
#include "hevc_decoder/picture/reference_picture_set.h"

#include <gtest/gtest.h>

#include "hevc_decoder/picture/ref_pic_lists.h"

namespace quib::hevc::reference_picture_set_test {
namespace {

using Pocs = std::vector<std::int32_t>;

// output_done defaults to true, so only the reference marking keeps a picture in the buffer.
SharedPicture picture(std::int32_t poc, std::uint8_t marking = kShortTermReference, bool output_done = true) {
  auto p = std::make_shared<DecodedPicture>();
  p->poc = poc;
  p->reference_marking = marking;
  p->output_done = output_done;
  return p;
}

StRefPicSet negative_set(Pocs deltas, std::vector<bool> used) {
  StRefPicSet set;
  // Only the negative half is filled; NumPositivePics stays at its default.
  set.NumNegativePics = deltas.size();
  set.DeltaPocS0 = std::move(deltas);
  set.UsedByCurrPicS0 = std::move(used);
  return set;
}

SliceHeader cra_header(std::int32_t poc, StRefPicSet set) {
  SliceHeader header;
  header.unit_type = NalUnitType::CraNut;
  header.PicOrderCntVal = poc;
  header.st_ref_pic_set = std::move(set);
  return header;
}

// Marking values in buffer order, so one compare checks every picture at once.
std::vector<std::uint8_t> markings(const PictureList& dpb) {
  std::vector<std::uint8_t> result;
  for (const auto& p : dpb) result.push_back(p->reference_marking);
  return result;
}

TEST(DeriveRps, IdrPictureHasAnEmptySetAndEmptiesTheBuffer) {
  SliceHeader header = cra_header(0, negative_set({-1}, {true}));
  header.unit_type = NalUnitType::IdrWRadl;
  // The header's short-term set (delta −1) is ignored because the unit is IDR.
  ReferencePictureSet rps = derive_rps(header, {}, 8);
  EXPECT_EQ(rps, ReferencePictureSet{});
  PictureList dpb = {picture(3), picture(7, kLongTermReference)};
  // Both pictures, including the long-term one, become unused. Since both are already output,
  // clean_dpb then removes them.
  mark_dpb(rps, dpb, 8);
  EXPECT_EQ(markings(dpb), (std::vector<std::uint8_t>{0, 0}));
  clean_dpb(dpb);
  EXPECT_TRUE(dpb.empty());
}

TEST(DeriveRps, CraShortTermDeltas) {
  // At POC 10: delta −1 is used and goes to curr_before as 9; delta −2 is not used and goes to
  // foll as 8.
  ReferencePictureSet rps = derive_rps(cra_header(10, negative_set({-1, -2}, {true, false})), {}, 8);
  EXPECT_EQ(rps.poc_st_curr_before, Pocs{9});
  EXPECT_EQ(rps.poc_st_foll, Pocs{8});
  EXPECT_TRUE(rps.poc_st_curr_after.empty());

  StRefPicSet both_sides = negative_set({-4}, {false});
  both_sides.DeltaPocS1 = {2, 5};
  both_sides.UsedByCurrPicS1 = {true, false};
  both_sides.NumPositivePics = 2;
  // −4 unused gives foll 6, +2 used gives curr_after 12, and +5 unused gives foll 15. Foll lists
  // the S0 entries before the S1 ones.
  ReferencePictureSet sides = derive_rps(cra_header(10, both_sides), {}, 8);
  EXPECT_EQ(sides.poc_st_curr_after, Pocs{12});
  EXPECT_EQ(sides.poc_st_foll, (Pocs{6, 15}));
}

TEST(DeriveRps, SpsSetByIndex) {
  std::vector<StRefPicSet> sps_sets = {negative_set({-1}, {true}), negative_set({-3}, {true})};
  SliceHeader header = cra_header(20, {});
  header.st_ref_pic_set.reset();
  // With the sps flag set, the set comes from sps_sets by index: index 1 holds delta −3, so POC 20
  // gives 17.
  header.short_term_ref_pic_set_sps_flag = true;
  header.short_term_ref_pic_set_idx = 1;
  EXPECT_EQ(derive_rps(header, sps_sets, 8).poc_st_curr_before, Pocs{17});
  header.short_term_ref_pic_set_idx = 2;
  EXPECT_EQ(derive_rps(header, sps_sets, 8), ReferencePictureSet{}) << "an index beyond the sets adds nothing";
}

TEST(DeriveRps, LongTermValues) {
  // MaxPicOrderCntLsb 16; the picture has POC 37 and POC LSB 5.
  SliceHeader header = cra_header(37, {});
  header.slice_pic_order_cnt_lsb = 5;
  header.num_long_term_sps = 1;
  header.PocLsbLt = {3, 9, 12, 4};
  header.UsedByCurrPicLt = {true, false, true, true};
  header.delta_poc_msb_present_flag = {true, true, false, true};
  header.delta_poc_msb_cycle_lt = {1, 1, 0, 2};
  ReferencePictureSet rps = derive_rps(header, {}, 4);
  // Entry 0: 37 - 1·16 - (5 - 3) = 19. Entry 1 starts the header's own entries, so its
  // cycle restarts: 37 - 16 - (5 - 9) = 25. Entry 2 has no MSB: 12. Entry 3 accumulates
  // 2 + 0 + 1 over entries 2 and 1: 37 - 3·16 - (5 - 4) = -12.
  EXPECT_EQ(rps.poc_lt_curr, (Pocs{19, 12, -12}));
  EXPECT_EQ(rps.poc_lt_foll, Pocs{25});
  // This records delta_poc_msb_present_flag for all four entries, used and unused alike, in header
  // order.
  EXPECT_EQ(rps.lt_msb_present, (std::vector<std::uint8_t>{1, 0, 1, 1}));

  header.num_long_term_sps = 0;  // entry 1 now accumulates: 37 - 2·16 - (5 - 9) = 9
  EXPECT_EQ(derive_rps(header, {}, 4).poc_lt_foll, Pocs{9});
}

TEST(MarkDpb, ShortThenLongTermFirstMatchesInBufferOrder) {
  ReferencePictureSet rps;
  // POC 100 is absent from the buffer; marking skips it without an error.
  rps.poc_st_curr_before = {9, 100};
  rps.poc_st_foll = {8};
  rps.poc_lt_curr = {3, 9};
  rps.lt_msb_present = {0, 1};
  // POC 35 carries LSB 3 when MaxPicOrderCntLsb is 16; the second POC 9 is the
  // long-term one because the first is already short-term.
  PictureList dpb = {picture(35, 0), picture(9, 0), picture(8, 2), picture(9, 0), picture(51, 0), picture(4, 1)};
  // POC 51 also has LSB 3, but POC 35 comes first in the buffer and is taken. POC 4 is in no list,
  // so it becomes unused.
  mark_dpb(rps, dpb, 4);
  EXPECT_EQ(markings(dpb), (std::vector<std::uint8_t>{2, 1, 1, 2, 0, 0}));
}

TEST(CleanDpb, DropsOnlyUnreferencedOutputPictures) {
  PictureList dpb = {picture(1, 0, true), picture(2, 1, true), picture(3, 2, true), picture(4, 0, false),
                     picture(5, 0, true)};
  // POC 4 is unreferenced but not yet output, so it stays; only POCs 1 and 5 meet both conditions.
  clean_dpb(dpb);
  EXPECT_EQ(ref_list_pocs(dpb), (Pocs{2, 3, 4}));
}

// The argument is the active count minus one, so p_header(2) asks for three list0 entries.
SliceHeader p_header(std::uint32_t num_ref_idx_l0_active_minus1) {
  SliceHeader header;
  header.slice_type = kSliceP;
  header.num_ref_idx_l0_active_minus1 = num_ref_idx_l0_active_minus1;
  return header;
}

std::string list_outcome(const HevcResult<RefPicLists>& lists) {
  return lists ? "ok" : hevc_error_text(lists.error());
}

TEST(SetupRefLists, PSliceRepeatsTheOnlyReference) {
  ReferencePictureSet rps;
  rps.poc_st_curr_before = {4};
  PictureList dpb = {picture(2), picture(4)};
  // The temp list repeats the one current picture until it is as long as the active count.
  auto lists = setup_ref_lists(rps, dpb, p_header(2), 8);
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(ref_list_pocs(lists->list0), (Pocs{4, 4, 4}));
  EXPECT_EQ(lists->list0[0], dpb[1]) << "each entry shares the buffer's picture";
  EXPECT_TRUE(lists->list1.empty());
}

TEST(SetupRefLists, BSliceListOrders) {
  ReferencePictureSet rps;
  rps.poc_st_curr_before = {8, 6};
  rps.poc_st_curr_after = {12};
  rps.poc_lt_curr = {2};
  rps.lt_msb_present = {1};
  PictureList dpb = {picture(2, 2), picture(6), picture(8), picture(12)};
  SliceHeader header = p_header(3);
  header.slice_type = kSliceB;
  header.num_ref_idx_l1_active_minus1 = 4;
  auto lists = setup_ref_lists(rps, dpb, header, 8);
  ASSERT_TRUE(lists.has_value());
  // list0 takes curr_before, then curr_after, then long-term. list1 takes curr_after first, then
  // wraps to fill five entries.
  EXPECT_EQ(ref_list_pocs(lists->list0), (Pocs{8, 6, 12, 2}));
  EXPECT_EQ(ref_list_pocs(lists->list1), (Pocs{12, 8, 6, 2, 12}));

  header.ref_pic_list_modification_flag_l0 = true;
  header.list_entry_l0 = {3, 0, 0, 2};
  header.num_ref_idx_l1_active_minus1 = 0;
  lists = setup_ref_lists(rps, dpb, header, 8);
  ASSERT_TRUE(lists.has_value());
  // Each list_entry indexes the initial list0 {8, 6, 12, 2}: 3, 0, 0, 2 picks 2, 8, 8, 12.
  EXPECT_EQ(ref_list_pocs(lists->list0), (Pocs{2, 8, 8, 12}));
  EXPECT_EQ(ref_list_pocs(lists->list1), Pocs{12});
}

TEST(SetupRefLists, PrefersShortTermThenLongTermPictures) {
  // MaxPicOrderCntLsb 16: POCs 35 and 19 both carry LSB 3.
  PictureList dpb = {picture(7, 0), picture(7, 1), picture(35, 2), picture(19, 1), picture(5, 0)};
  std::vector<RefPocCandidate> pocs = {
      {7, false, false},  // unused first, short-term second: the short-term one
      {3, true, false},   // LSB only: the short-term POC 19 before the long-term POC 35
      {35, true, true},   // a full long-term POC
      {5, false, false},  // only an unmarked picture has it
  };
  // Candidates resolve in order against the buffer, with each one returning a shared pointer to
  // the matching picture.
  auto list = find_reference_pictures(pocs, dpb, 4);
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, (PictureList{dpb[1], dpb[3], dpb[2], dpb[4]}));
}

TEST(SetupRefLists, Errors) {
  PictureList dpb = {picture(4)};
  ReferencePictureSet empty;
  // No current pictures and one active entry: the temp list is empty.
  EXPECT_EQ(list_outcome(setup_ref_lists(empty, dpb, p_header(0), 8)),
            "invalid syntax: temp list shorter than active ref count");

  ReferencePictureSet one;
  one.poc_st_curr_before = {4};
  SliceHeader modified = p_header(1);
  modified.ref_pic_list_modification_flag_l0 = true;
  modified.list_entry_l0 = {0};
  EXPECT_EQ(list_outcome(setup_ref_lists(one, dpb, modified, 8)),
            "invalid syntax: ref_pic_list_modification has fewer entries than active ref count");
  // Two active entries give a temp list of {4, 4}, so index 2 is one past its end.
  modified.list_entry_l0 = {0, 2};
  EXPECT_EQ(list_outcome(setup_ref_lists(one, dpb, modified, 8)),
            "invalid syntax: list_entry index out of temp list bounds");

  ReferencePictureSet missing;
  missing.poc_st_curr_before = {5};
  // The only buffer picture has POC 4, so POC 5 is missing.
  EXPECT_EQ(list_outcome(setup_ref_lists(missing, dpb, p_header(0), 8)),
            "invalid syntax: reference picture POC not present in DPB");
  // A use count of 1 means only dpb still holds the picture.
  EXPECT_EQ(dpb[0].use_count(), 1) << "nothing is held after an error";
}

}  // namespace
}  // namespace quib::hevc::reference_picture_set_test
