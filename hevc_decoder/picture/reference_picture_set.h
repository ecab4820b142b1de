#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hevc_decoder/params/st_ref_pic_set.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/decoded_picture.h"

namespace quib::hevc {

// The POCs of a picture's reference picture set. A long-term value is a full POC when
// its delta_poc_msb_present_flag is set (lt_msb_present, in the order poc_lt_curr then
// poc_lt_foll), else only the POC's least significant bits.
struct ReferencePictureSet {
  std::vector<std::int32_t> poc_st_curr_before;
  std::vector<std::int32_t> poc_st_curr_after;
  std::vector<std::int32_t> poc_st_foll;
  std::vector<std::int32_t> poc_lt_curr;
  std::vector<std::int32_t> poc_lt_foll;
  std::vector<std::uint8_t> lt_msb_present;

  friend bool operator==(const ReferencePictureSet&, const ReferencePictureSet&) = default;
};

// The reference picture set that a slice header signals for its picture, whose
// PicOrderCntVal the header already holds. IDR pictures have an empty set.
ReferencePictureSet derive_rps(const SliceHeader& header, std::span<const StRefPicSet> sps_sets,
                               unsigned log2_max_pic_order_cnt_lsb);

// Whether a picture's POC matches a long-term value given without its MSB.
bool poc_lsb_matches(std::int32_t poc, std::int32_t lsb, unsigned log2_max_pic_order_cnt_lsb);

// Marks every picture of the buffer as unused, short-term or long-term reference.
void mark_dpb(const ReferencePictureSet& rps, const PictureList& dpb, unsigned log2_max_pic_order_cnt_lsb);

// Drops the pictures that are neither referenced nor waiting for output.
void clean_dpb(PictureList& dpb);

}  // namespace quib::hevc
