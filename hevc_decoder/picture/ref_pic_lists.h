#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/picture/reference_picture_set.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/decoded_picture.h"

namespace quib::hevc {

// One entry of a temporary reference list: a POC of the reference picture set and,
// for long-term values, whether it is a full POC or only its least significant bits.
struct RefPocCandidate {
  std::int32_t poc = 0;
  bool long_term = false;
  bool msb_present = false;

  friend bool operator==(const RefPocCandidate&, const RefPocCandidate&) = default;
};

struct RefPicLists {
  PictureList list0;
  PictureList list1;  // empty for P slices
};

// RefPicListTemp: n values cycling through the three current lists in the given order
// (empty when all three are).
std::vector<RefPocCandidate> build_temp_list(std::size_t n, const ReferencePictureSet& rps, bool list1);

// The first num_active values of the temporary list, or the ones list_entry picks.
HevcResult<std::vector<RefPocCandidate>> apply_list_modification(const std::vector<RefPocCandidate>& temp,
                                                                 std::uint32_t num_active, bool modification_flag,
                                                                 std::span<const std::uint32_t> list_entry);

// A picture of the buffer for each POC: short-term marked first, then long-term, then any.
HevcResult<PictureList> find_reference_pictures(std::span<const RefPocCandidate> pocs, const PictureList& dpb,
                                                unsigned log2_max_pic_order_cnt_lsb);

// RefPicList0 and RefPicList1 of a P or B slice.
HevcResult<RefPicLists> setup_ref_lists(const ReferencePictureSet& rps, const PictureList& dpb,
                                        const SliceHeader& header, unsigned log2_max_pic_order_cnt_lsb);

// The POCs of a reference list's pictures, in order.
std::vector<std::int32_t> ref_list_pocs(const PictureList& list);

}  // namespace quib::hevc
