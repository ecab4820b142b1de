#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/slice/pred_weight_table.h"
#include "hevc_decoder/state/decoded_picture.h"

namespace quib::hevc {

// The values of one slice segment that every coding tree unit of it reads. The inter
// fields matter only for P and B slices.
struct SliceContext {
  std::vector<std::int32_t> ref_pocs_l0;
  std::vector<std::int32_t> ref_pocs_l1;
  PictureList ref_pics_l0;
  PictureList ref_pics_l1;
  SharedPicture collocated;  // none when absent
  std::uint32_t max_num_merge_cand = 5;
  std::uint32_t num_ref_idx_l0_active = 0;
  std::uint32_t num_ref_idx_l1_active = 0;  // 0 unless a B slice
  std::int32_t poc = 0;
  std::int32_t slice_cb_qp_offset = 0;
  std::int32_t slice_cr_qp_offset = 0;
  PredWeightTable pred_weights;
  bool mvd_l1_zero_flag = false;
  bool slice_temporal_mvp_enabled_flag = false;
  bool collocated_from_l0_flag = true;
  bool cu_chroma_qp_offset_enabled_flag = false;
  bool weighted_pred = false;
  std::uint8_t slice_type = 2;
  std::uint32_t log2_par_mrg_level = 2;
};

}  // namespace quib::hevc
