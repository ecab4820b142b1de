/*
 * Derives the current picture's reference picture set from the slice header. It adds short-term
 * POCs from the chosen short-term set and long-term values, which are full POCs when an MSB is
 * coded and bare LSBs otherwise. mark_dpb first resets every buffered picture to unused, then
 * marks the RPS members short-term and then long-term. As a result, clean_dpb run after it drops
 * pictures that are outside the set and already output. poc_lsb_matches is shared with the
 * reference list code for LSB-only long-term values.
 */
#include "hevc_decoder/picture/reference_picture_set.h"

#include <algorithm>

namespace quib::hevc {
namespace {

const StRefPicSet* chosen_short_term_set(const SliceHeader& header, std::span<const StRefPicSet> sps_sets) {
  // A header-coded set is used when the flag is clear; if none is present, no short-term entries
  // are added.
  if (!header.short_term_ref_pic_set_sps_flag) return header.st_ref_pic_set ? &*header.st_ref_pic_set : nullptr;
  // An out-of-range index also yields no set, leaving the short-term lists empty.
  if (header.short_term_ref_pic_set_idx >= sps_sets.size()) return nullptr;
  return &sps_sets[header.short_term_ref_pic_set_idx];
}

// POC arithmetic is done in 64 bits; a value outside the POC range wraps and then
// matches no picture.
std::int32_t offset_poc(std::int32_t poc, std::int64_t delta) {
  return static_cast<std::int32_t>(std::int64_t(poc) + delta);
}

void add_short_term(const SliceHeader& header, const StRefPicSet& set, ReferencePictureSet& rps) {
  for (std::size_t i = 0; i < set.DeltaPocS0.size(); ++i) {
    // Example: PicOrderCntVal 16, DeltaPocS0 {-1, -3} and used flags {1, 0} give before {15} and
    // foll {13}.
    auto& list = set.UsedByCurrPicS0[i] ? rps.poc_st_curr_before : rps.poc_st_foll;
    list.push_back(offset_poc(header.PicOrderCntVal, set.DeltaPocS0[i]));
  }
  for (std::size_t i = 0; i < set.DeltaPocS1.size(); ++i) {
    auto& list = set.UsedByCurrPicS1[i] ? rps.poc_st_curr_after : rps.poc_st_foll;
    list.push_back(offset_poc(header.PicOrderCntVal, set.DeltaPocS1[i]));
  }
}

// Long-term values in header order, with DeltaPocMsbCycleLt accumulated as equation 7-52
// does (restarting at the first entry coded in the header itself).
void add_long_term(const SliceHeader& header, unsigned log2_max_poc_lsb, ReferencePictureSet& rps) {
  // Kept apart so the current and following values each keep header order before they are stored.
  std::vector<std::int32_t> curr_values, foll_values;
  std::vector<std::uint8_t> curr_msb, foll_msb;
  std::uint64_t msb_cycle = 0;
  for (std::size_t i = 0; i < header.PocLsbLt.size(); ++i) {
    bool restart = i == 0 || i == header.num_long_term_sps;
    // Example: SPS-coded entries with deltas 1 and 2 accumulate to 1 and 3. A header-coded entry
    // with delta 1 then gives 1 again.
    msb_cycle = header.delta_poc_msb_cycle_lt[i] + (restart ? 0 : msb_cycle);
    bool msb_present = header.delta_poc_msb_present_flag[i];
    auto value = static_cast<std::int32_t>(header.PocLsbLt[i]);
    if (msb_present) {
      std::int64_t lsb_difference = std::int64_t(header.slice_pic_order_cnt_lsb) - header.PocLsbLt[i];
      // Example: PicOrderCntVal 70, slice LSB 6, log2 4, PocLsbLt 10 and cycle 1 give 70 - 16 - (6
      // - 10) = 58. Its LSBs are 10 as expected.
      value = offset_poc(header.PicOrderCntVal, -std::int64_t(msb_cycle << log2_max_poc_lsb) - lsb_difference);
    }
    bool used = header.UsedByCurrPicLt[i];
    (used ? curr_values : foll_values).push_back(value);
    (used ? curr_msb : foll_msb).push_back(msb_present ? 1 : 0);
  }
  rps.poc_lt_curr = std::move(curr_values);
  rps.poc_lt_foll = std::move(foll_values);
  // The flags hold the current entries first, then the following ones. mark_dpb and
  // build_temp_list index them in that order.
  rps.lt_msb_present = std::move(curr_msb);
  rps.lt_msb_present.insert(rps.lt_msb_present.end(), foll_msb.begin(), foll_msb.end());
}

void mark_short_term(std::int32_t poc, const PictureList& dpb) {
  // The first picture with this POC is marked, whatever its current marking.
  auto it = std::find_if(dpb.begin(), dpb.end(), [&](const SharedPicture& picture) { return picture->poc == poc; });
  if (it != dpb.end()) (*it)->reference_marking = kShortTermReference;
}

void mark_long_term(std::int32_t value, bool msb_present, const PictureList& dpb, unsigned log2_max_poc_lsb) {
  auto it = std::find_if(dpb.begin(), dpb.end(), [&](const SharedPicture& picture) {
    // A picture already marked short-term in this pass is never remarked long-term.
    if (picture->reference_marking == kShortTermReference) return false;
    return msb_present ? picture->poc == value : poc_lsb_matches(picture->poc, value, log2_max_poc_lsb);
  });
  if (it != dpb.end()) (*it)->reference_marking = kLongTermReference;
}

}  // namespace

bool poc_lsb_matches(std::int32_t poc, std::int32_t lsb, unsigned log2_max_pic_order_cnt_lsb) {
  std::int64_t max_lsb = std::int64_t(1) << log2_max_pic_order_cnt_lsb;
  // The remainder is kept non-negative. Example: POC -3 with log2 4 gives 13.
  std::int64_t remainder = ((std::int64_t(poc) % max_lsb) + max_lsb) % max_lsb;
  return remainder == lsb;
}

ReferencePictureSet derive_rps(const SliceHeader& header, std::span<const StRefPicSet> sps_sets,
                               unsigned log2_max_pic_order_cnt_lsb) {
  ReferencePictureSet rps;
  // An IDR picture gets an empty set, so mark_dpb then marks the whole buffer unused.
  if (is_idr(header.unit_type)) return rps;
  if (const StRefPicSet* set = chosen_short_term_set(header, sps_sets)) add_short_term(header, *set, rps);
  add_long_term(header, log2_max_pic_order_cnt_lsb, rps);
  return rps;
}

void mark_dpb(const ReferencePictureSet& rps, const PictureList& dpb, unsigned log2_max_pic_order_cnt_lsb) {
  // Reset first so any picture missing from the set ends up unused.
  for (const auto& picture : dpb) picture->reference_marking = kUnusedForReference;
  for (const auto* list : {&rps.poc_st_curr_before, &rps.poc_st_curr_after, &rps.poc_st_foll}) {
    for (std::int32_t poc : *list) mark_short_term(poc, dpb);
  }
  std::size_t index = 0;
  for (const auto* list : {&rps.poc_lt_curr, &rps.poc_lt_foll}) {
    for (std::int32_t value : *list) {
      // The index runs through the current values and then the following ones, matching the layout
      // of lt_msb_present.
      bool msb_present = index < rps.lt_msb_present.size() && rps.lt_msb_present[index] != 0;
      mark_long_term(value, msb_present, dpb, log2_max_pic_order_cnt_lsb);
      ++index;
    }
  }
}

void clean_dpb(PictureList& dpb) {
  std::erase_if(dpb, [](const SharedPicture& picture) {
    // A picture is removed only when it is both unused for reference and already output; one still
    // waiting for output stays.
    return picture->reference_marking == kUnusedForReference && picture->output_done;
  });
}

}  // namespace quib::hevc
