/*
 * Builds RefPicList0 and RefPicList1. POCs from the current parts of the reference picture set are
 * cycled into a temporary list. The first num_active entries, or those the modification entries
 * pick, are kept. Each kept POC is then resolved to a picture of the decoded picture buffer. List
 * 1, built only for B slices, cycles the after set before the before set.
 */
#include "hevc_decoder/picture/ref_pic_lists.h"

#include <algorithm>

namespace quib::hevc {
namespace {

HevcResult<PictureList> build_list(const ReferencePictureSet& rps, const PictureList& dpb, bool list1,
                                   std::uint32_t num_active_minus1, bool modification_flag,
                                   std::span<const std::uint32_t> list_entry, unsigned log2_max_poc_lsb) {
  std::uint32_t num_active = num_active_minus1 + 1;
  std::size_t total = rps.poc_st_curr_before.size() + rps.poc_st_curr_after.size() + rps.poc_lt_curr.size();
  // The temporary list must cover both the active count and every current POC. Example: before {8,
  // 6}, after {12}, long-term {0} and num_active 2 give length 4. List 0 is then [8, 6, 12, 0] and
  // list 1 is [12, 8, 6, 0].
  auto temp = build_temp_list(std::max<std::size_t>(num_active, total), rps, list1);
  auto pocs = HEVC_TRY(apply_list_modification(temp, num_active, modification_flag, list_entry));
  return find_reference_pictures(pocs, dpb, log2_max_poc_lsb);
}

}  // namespace

std::vector<RefPocCandidate> build_temp_list(std::size_t n, const ReferencePictureSet& rps, bool list1) {
  const auto& first = list1 ? rps.poc_st_curr_after : rps.poc_st_curr_before;
  const auto& second = list1 ? rps.poc_st_curr_before : rps.poc_st_curr_after;
  std::vector<RefPocCandidate> cycle;
  for (std::int32_t poc : first) cycle.push_back({poc, false, false});
  for (std::int32_t poc : second) cycle.push_back({poc, false, false});
  for (std::size_t i = 0; i < rps.poc_lt_curr.size(); ++i) {
    // Index i matches because the RPS stores the current long-term flags first. A missing flag
    // counts as LSB-only.
    bool msb_present = i < rps.lt_msb_present.size() && rps.lt_msb_present[i] != 0;
    cycle.push_back({rps.poc_lt_curr[i], true, msb_present});
  }
  std::vector<RefPocCandidate> temp;
  // With no current POCs the list stays empty, and apply_list_modification then fails for any
  // active count.
  if (cycle.empty()) return temp;
  temp.reserve(n);
  // Repeats the cycle. Example: 3 entries with n 5 give c0, c1, c2, c0, c1.
  for (std::size_t i = 0; i < n; ++i) temp.push_back(cycle[i % cycle.size()]);
  return temp;
}

HevcResult<std::vector<RefPocCandidate>> apply_list_modification(const std::vector<RefPocCandidate>& temp,
                                                                 std::uint32_t num_active, bool modification_flag,
                                                                 std::span<const std::uint32_t> list_entry) {
  if (!modification_flag) {
    if (temp.size() < num_active) return hevc_fail("temp list shorter than active ref count");
    return std::vector<RefPocCandidate>(temp.begin(), temp.begin() + num_active);
  }
  if (list_entry.size() < num_active)
    return hevc_fail("ref_pic_list_modification has fewer entries than active ref count");
  std::vector<RefPocCandidate> list;
  for (std::uint32_t c = 0; c < num_active; ++c) {
    // Entries may repeat, so one picture can fill several slots.
    if (list_entry[c] >= temp.size()) return hevc_fail("list_entry index out of temp list bounds");
    list.push_back(temp[list_entry[c]]);
  }
  return list;
}

HevcResult<PictureList> find_reference_pictures(std::span<const RefPocCandidate> pocs, const PictureList& dpb,
                                                unsigned log2_max_pic_order_cnt_lsb) {
  PictureList list;
  for (const RefPocCandidate& candidate : pocs) {
    auto matches = [&](const SharedPicture& picture) {
      // Only LSBs are compared. Example: with log2 4, candidate 3 matches POC 19 and POC -13.
      if (candidate.long_term && !candidate.msb_present)
        return poc_lsb_matches(picture->poc, candidate.poc, log2_max_pic_order_cnt_lsb);
      return picture->poc == candidate.poc;
    };
    auto marked = [&](std::uint8_t marking) {
      return std::find_if(dpb.begin(), dpb.end(), [&](const SharedPicture& picture) {
        return picture->reference_marking == marking && matches(picture);
      });
    };
    // Within one marking the first picture in buffer order wins. The last search ignores marking
    // altogether.
    auto it = marked(kShortTermReference);
    if (it == dpb.end()) it = marked(kLongTermReference);
    if (it == dpb.end()) it = std::find_if(dpb.begin(), dpb.end(), matches);
    // One unresolved POC fails the whole list.
    if (it == dpb.end()) return hevc_fail("reference picture POC not present in DPB");
    list.push_back(*it);
  }
  return list;
}

HevcResult<RefPicLists> setup_ref_lists(const ReferencePictureSet& rps, const PictureList& dpb,
                                        const SliceHeader& header, unsigned log2_max_pic_order_cnt_lsb) {
  RefPicLists lists;
  lists.list0 = HEVC_TRY(build_list(rps, dpb, false, header.num_ref_idx_l0_active_minus1,
                                    header.ref_pic_list_modification_flag_l0, header.list_entry_l0,
                                    log2_max_pic_order_cnt_lsb));
  // P slices leave list1 empty.
  if (header.slice_type == kSliceB) {
    lists.list1 = HEVC_TRY(build_list(rps, dpb, true, header.num_ref_idx_l1_active_minus1,
                                      header.ref_pic_list_modification_flag_l1, header.list_entry_l1,
                                      log2_max_pic_order_cnt_lsb));
  }
  return lists;
}

// Takes the POCs in list order, one per picture.
std::vector<std::int32_t> ref_list_pocs(const PictureList& list) {
  std::vector<std::int32_t> pocs;
  pocs.reserve(list.size());
  for (const auto& picture : list) pocs.push_back(picture->poc);
  return pocs;
}

}  // namespace quib::hevc
