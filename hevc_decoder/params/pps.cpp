/*
 * Parses a picture parameter set from its RBSP payload into a Pps, in syntax order. Each helper
 * reads one stretch of the syntax from the shared reader and fills the matching fields. Ids,
 * reference counts and tile counts are range-checked as they are read. Optional blocks are read
 * only when their gating flag is set. The trailing extension flags are checked last, and a refused
 * extension fails the whole parse.
 */
#include "hevc_decoder/params/pps.h"

#include "hevc_decoder/bitstream/bit_reader.h"
#include "hevc_decoder/params/range_extension.h"
#include "hevc_decoder/params/sps.h"

namespace quib::hevc {
namespace {

// These are upper bounds on coded values, and a PPS exceeding any of them is refused. The tile
// limits allow at most 20 columns and 22 rows.
constexpr std::uint32_t kMaxPpsId = 63;
constexpr std::uint32_t kMaxDefaultRefIdxMinus1 = 14;
constexpr std::uint32_t kMaxTileColumnsMinus1 = 19;
constexpr std::uint32_t kMaxTileRowsMinus1 = 21;

HevcStatus read_ids_and_flags(BitReader& reader, Pps& pps) {
  pps.pps_pic_parameter_set_id = HEVC_TRY(reader.read_ue());
  if (pps.pps_pic_parameter_set_id > kMaxPpsId) return hevc_fail("HEVC PPS id out of range");
  pps.pps_seq_parameter_set_id = HEVC_TRY(reader.read_ue());
  if (pps.pps_seq_parameter_set_id > kMaxSpsId) return hevc_fail("HEVC PPS id out of range");
  pps.dependent_slice_segments_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.output_flag_present_flag = HEVC_TRY(reader.read_flag());
  // Three bits, so the value is 0 to 7.
  pps.num_extra_slice_header_bits = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(3)));
  pps.sign_data_hiding_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.cabac_init_present_flag = HEVC_TRY(reader.read_flag());
  pps.num_ref_idx_l0_default_active_minus1 = HEVC_TRY(reader.read_ue());
  if (pps.num_ref_idx_l0_default_active_minus1 > kMaxDefaultRefIdxMinus1)
    return hevc_fail("HEVC default reference count out of range");
  pps.num_ref_idx_l1_default_active_minus1 = HEVC_TRY(reader.read_ue());
  if (pps.num_ref_idx_l1_default_active_minus1 > kMaxDefaultRefIdxMinus1)
    return hevc_fail("HEVC default reference count out of range");
  return {};
}

HevcStatus read_qp_and_coding_flags(BitReader& reader, Pps& pps) {
  // Widened to 64 bits so adding 26 to any coded se value stays exact; the result is not
  // range-checked here.
  pps.init_qp = 26 + std::int64_t(HEVC_TRY(reader.read_se()));
  pps.constrained_intra_pred_flag = HEVC_TRY(reader.read_flag());
  pps.transform_skip_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.cu_qp_delta_enabled_flag = HEVC_TRY(reader.read_flag());
  // diff_cu_qp_delta_depth stays 0 when the QP delta is disabled.
  if (pps.cu_qp_delta_enabled_flag) pps.diff_cu_qp_delta_depth = HEVC_TRY(reader.read_ue());
  pps.pps_cb_qp_offset = HEVC_TRY(reader.read_se());
  pps.pps_cr_qp_offset = HEVC_TRY(reader.read_se());
  pps.pps_slice_chroma_qp_offsets_present_flag = HEVC_TRY(reader.read_flag());
  pps.weighted_pred_flag = HEVC_TRY(reader.read_flag());
  pps.weighted_bipred_flag = HEVC_TRY(reader.read_flag());
  pps.transquant_bypass_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.tiles_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.entropy_coding_sync_enabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

HevcStatus read_tiles(BitReader& reader, Pps& pps) {
  if (!pps.tiles_enabled_flag) return {};
  std::uint32_t columns_minus1 = HEVC_TRY(reader.read_ue());
  if (columns_minus1 > kMaxTileColumnsMinus1) return hevc_fail("HEVC tile count out of range");
  std::uint32_t rows_minus1 = HEVC_TRY(reader.read_ue());
  if (rows_minus1 > kMaxTileRowsMinus1) return hevc_fail("HEVC tile count out of range");
  pps.num_tile_columns = columns_minus1 + 1;
  pps.num_tile_rows = rows_minus1 + 1;
  pps.uniform_spacing_flag = HEVC_TRY(reader.read_flag());
  if (!pps.uniform_spacing_flag) {
    // Only columns_minus1 widths and rows_minus1 heights are coded. The last of each is left to be
    // derived from the picture size.
    for (std::uint32_t i = 0; i < columns_minus1; ++i) pps.column_width_minus1.push_back(HEVC_TRY(reader.read_ue()));
    for (std::uint32_t i = 0; i < rows_minus1; ++i) pps.row_height_minus1.push_back(HEVC_TRY(reader.read_ue()));
  }
  pps.loop_filter_across_tiles_enabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

HevcStatus read_deblocking_control(BitReader& reader, Pps& pps) {
  pps.pps_loop_filter_across_slices_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.deblocking_filter_control_present_flag = HEVC_TRY(reader.read_flag());
  // When control is absent, the override flag, the disable flag and both offsets keep their
  // defaults.
  if (!pps.deblocking_filter_control_present_flag) return {};
  pps.deblocking_filter_override_enabled_flag = HEVC_TRY(reader.read_flag());
  pps.pps_deblocking_filter_disabled_flag = HEVC_TRY(reader.read_flag());
  if (!pps.pps_deblocking_filter_disabled_flag) {
    pps.pps_beta_offset_div2 = HEVC_TRY(reader.read_se());
    pps.pps_tc_offset_div2 = HEVC_TRY(reader.read_se());
  }
  return {};
}

HevcStatus read_scaling_lists(BitReader& reader, Pps& pps) {
  pps.pps_scaling_list_data_present_flag = HEVC_TRY(reader.read_flag());
  if (!pps.pps_scaling_list_data_present_flag) return {};
  // The coded data is parsed on top of the default lists, and pps.scaling_lists is set only after
  // parsing succeeds.
  ScalingLists lists = default_scaling_lists();
  HEVC_TRY(parse_scaling_list_data(reader, lists));
  pps.scaling_lists = lists;
  return {};
}

}  // namespace

// The helpers must run in this order because each consumes the next syntax elements from the same
// reader. A failure anywhere discards the partly filled Pps.
HevcResult<Pps> parse_pps(std::span<const std::uint8_t> payload) {
  BitReader reader(payload);
  Pps pps;
  HEVC_TRY(read_ids_and_flags(reader, pps));
  HEVC_TRY(read_qp_and_coding_flags(reader, pps));
  HEVC_TRY(read_tiles(reader, pps));
  HEVC_TRY(read_deblocking_control(reader, pps));
  HEVC_TRY(read_scaling_lists(reader, pps));
  pps.lists_modification_present_flag = HEVC_TRY(reader.read_flag());
  pps.log2_parallel_merge_level_minus2 = HEVC_TRY(reader.read_ue());
  pps.slice_segment_header_extension_present_flag = HEVC_TRY(reader.read_flag());
  ExtensionFlags extensions = HEVC_TRY(read_extension_flags(reader));
  // The transform-skip flag is passed because the range extension codes its first element only
  // when that flag is set.
  HEVC_TRY(check_pps_extensions(reader, extensions, pps.transform_skip_enabled_flag));
  return pps;
}

}  // namespace quib::hevc
