/*
 * Serialises VPS, SPS and PPS RBSPs for parser tests from field structs, writing syntax elements
 * in H.265 order with BitWriter. Each write_* returns its BitWriter, and build_* returns just the
 * bytes. The End enums and end_before_extension_flag stop writing at a chosen point with no
 * trailing bits. Private helpers write the profile_tier_level, HRD, VUI, extension and
 * reference-set sections, and scaling lists come from callbacks that write into the same writer.
 */
#include "tests/hevc_decoder/support/parameter_set_builders.h"

namespace quib::hevc::test {
namespace {

void write_profile_tier_level(BitWriter& w, std::uint32_t max_sub_layers_minus1) {
  w.bits(0, 2);      // general_profile_space
  w.flag(false);     // general_tier_flag
  w.bits(1, 5);      // general_profile_idc: Main
  // Flag j is the j-th bit from the top, so 0x60000000 sets flags 1 and 2.
  w.bits(0x60000000, 32);  // compatibility flags 1 and 2
  w.bits(0b1001, 4);       // progressive source, frame only
  // Together with the four flags above, these 44 zero bits complete the 48-bit constraint field.
  w.bits(0, 22);
  w.bits(0, 22);
  w.bits(93, 8);  // general_level_idc
  for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    // Both flags are set, so every sub-layer below the highest carries its own profile and level.
    w.flag(true);  // sub_layer_profile_present_flag: 88 bits follow
    w.flag(true);  // sub_layer_level_present_flag: 8 bits follow
  }
  // Each missing entry from max_sub_layers_minus1 up to 7 gets two reserved zero bits; for
  // example, 2 gives 12 bits.
  if (max_sub_layers_minus1 > 0) w.bits(0, 2 * (8 - max_sub_layers_minus1));
  for (std::uint32_t i = 0; i < max_sub_layers_minus1; ++i) {
    // These five writes total 8 + 32 + 4 + 22 + 22 = 88 bits, matching the profile part announced
    // above.
    w.bits(0x2A, 8);  // space, tier, idc
    w.bits(0xFFFFFFFF, 32);
    w.bits(0xF, 4);
    w.bits(0x3FFFFF, 22);
    w.bits(0x3FFFFF, 22);
    w.bits(0x55, 8);  // sub_layer_level_idc
  }
}

void write_sub_layer_hrd(BitWriter& w, const HrdFields& hrd, std::uint32_t cpb_cnt_minus1) {
  for (std::uint32_t i = 0; i <= cpb_cnt_minus1; ++i) {
    w.ue(1000 + i);  // bit_rate_value_minus1
    w.ue(2000 + i);  // cpb_size_value_minus1
    // The two sub-picture values appear only when sub_pic_hrd_params_present is set, matching the
    // common section.
    if (hrd.sub_pic_hrd_params_present) {
      w.ue(300);
      w.ue(400);
    }
    // Odd CPB indices are coded as constant bit rate and even ones are not.
    w.flag(i % 2 == 1);  // cbr_flag
  }
}

void write_hrd_parameters(BitWriter& w, const HrdFields& hrd, std::uint32_t max_sub_layers_minus1) {
  w.flag(hrd.nal_hrd);
  w.flag(hrd.vcl_hrd);
  // The common timing section is written only when NAL or VCL HRD parameters follow.
  if (hrd.nal_hrd || hrd.vcl_hrd) {
    w.flag(hrd.sub_pic_hrd_params_present);
    if (hrd.sub_pic_hrd_params_present) {
      w.bits(0xAB, 8);
      w.bits(0x1F, 5);
      w.flag(true);
      w.bits(0x11, 5);
    }
    w.bits(0xF, 4);
    w.bits(0x3, 4);
    if (hrd.sub_pic_hrd_params_present) w.bits(0x9, 4);
    w.bits(0x17, 5);
    w.bits(0x17, 5);
    w.bits(0x17, 5);
  }
  for (std::uint32_t i = 0; i <= max_sub_layers_minus1; ++i) {
    w.flag(hrd.fixed_pic_rate_general);
    // fixed_pic_rate_within_cvs is coded only when the general flag is off, since a fixed general
    // rate implies a fixed rate within the CVS.
    if (!hrd.fixed_pic_rate_general) w.flag(hrd.fixed_pic_rate_within_cvs);
    bool within_cvs = hrd.fixed_pic_rate_general || hrd.fixed_pic_rate_within_cvs;
    if (within_cvs) {
      w.ue(7);  // elemental_duration_in_tc_minus1
    } else {
      // low_delay_hrd is coded only when the rate is not fixed.
      w.flag(hrd.low_delay_hrd);
    }
    bool low_delay = hrd.low_delay_hrd && !within_cvs;
    // When low delay applies, cpb_cnt_minus1 is not written and 0 is used, so each sub-layer block
    // has one CPB.
    std::uint32_t cpb_cnt_minus1 = low_delay ? 0 : hrd.cpb_cnt_minus1;
    if (!low_delay) w.ue(cpb_cnt_minus1);
    // One sub-layer block is written for each HRD kind enabled, each with cpb_cnt_minus1 + 1
    // entries.
    if (hrd.nal_hrd) write_sub_layer_hrd(w, hrd, cpb_cnt_minus1);
    if (hrd.vcl_hrd) write_sub_layer_hrd(w, hrd, cpb_cnt_minus1);
  }
}

void write_vui(BitWriter& w, const VuiFields& vui, std::uint32_t max_sub_layers_minus1) {
  w.flag(vui.aspect_ratio_idc.has_value());
  if (vui.aspect_ratio_idc) {
    w.bits(*vui.aspect_ratio_idc, 8);
    // aspect_ratio_idc 255 adds an explicit sample aspect ratio, here 4 and 3 in 16 bits each.
    if (*vui.aspect_ratio_idc == 255) {
      w.bits(4, 16);
      w.bits(3, 16);
    }
  }
  w.flag(vui.overscan_appropriate.has_value());
  if (vui.overscan_appropriate) w.flag(*vui.overscan_appropriate);
  w.flag(vui.video_format.has_value());
  if (vui.video_format) {
    w.bits(*vui.video_format, 3);
    w.flag(vui.video_full_range);
    w.flag(vui.colour_description.has_value());
    if (vui.colour_description) {
      // Each code point in colour_description is written in 8 bits.
      for (std::uint32_t code_point : *vui.colour_description) w.bits(code_point, 8);
    }
  }
  w.flag(vui.chroma_sample_loc_types.has_value());
  if (vui.chroma_sample_loc_types) {
    w.ue((*vui.chroma_sample_loc_types)[0]);
    w.ue((*vui.chroma_sample_loc_types)[1]);
  }
  w.bits(0, 3);  // neutral_chroma_indication_flag, field_seq_flag, frame_field_info_present_flag
  w.flag(vui.default_display_window.has_value());
  if (vui.default_display_window) {
    for (std::uint32_t offset : *vui.default_display_window) w.ue(offset);
  }
  w.flag(vui.timing_info);
  if (vui.timing_info) {
    // num_units_in_tick is 1001 and time_scale is 60000, each 32 bits.
    w.bits(1001, 32);
    w.bits(60000, 32);
    w.flag(vui.num_ticks_poc_diff_one_minus1.has_value());
    if (vui.num_ticks_poc_diff_one_minus1) w.ue(*vui.num_ticks_poc_diff_one_minus1);
    w.flag(vui.hrd.has_value());
    // HRD parameters are written only inside the timing block, and they loop over the SPS
    // sub-layer count.
    if (vui.hrd) write_hrd_parameters(w, *vui.hrd, max_sub_layers_minus1);
  }
  w.flag(vui.bitstream_restriction);
  if (vui.bitstream_restriction) {
    // Three flag bits, most significant first, followed by five fixed Exp-Golomb values fill the
    // bitstream restriction block.
    w.bits(0b101, 3);
    for (std::uint32_t value : {0u, 2u, 1u, 15u, 15u}) w.ue(value);
  }
}

void write_extension_data(BitWriter& w, const ExtensionFields& extension) {
  // Extension data is written as data_bits one bits.
  for (std::uint32_t i = 0; i < extension.data_bits; ++i) w.flag(true);
}

void write_extension_flags(BitWriter& w, const std::optional<ExtensionFields>& extension) {
  w.flag(extension.has_value());
  if (!extension) return;
  w.flag(extension->range);
  w.flag(extension->multilayer);
  w.flag(extension->three_d);
  w.flag(extension->scc);
  // The four remaining extension flags go out as a single 4-bit field.
  w.bits(extension->extension_4bits, 4);
}

void write_sps_extension(BitWriter& w, const std::optional<ExtensionFields>& extension) {
  write_extension_flags(w, extension);
  if (!extension) return;
  // The nine range extension flags are packed into sps_range_flags, first flag in the top bit.
  if (extension->range) w.bits(extension->sps_range_flags, 9);
  write_extension_data(w, *extension);
}

void write_pps_extension(BitWriter& w, const std::optional<ExtensionFields>& extension, bool transform_skip) {
  write_extension_flags(w, extension);
  if (!extension) return;
  if (extension->range) {
    // This element exists only when the PPS enables transform skip, which is why that flag is
    // passed in.
    if (transform_skip) w.ue(extension->log2_max_transform_skip_block_size_minus2);
    w.flag(extension->cross_component_prediction);
    w.flag(extension->chroma_qp_offset_list);
    if (extension->chroma_qp_offset_list) {
      w.ue(0);  // diff_cu_chroma_qp_offset_depth
      w.ue(0);  // chroma_qp_offset_list_len_minus1
      // A one-entry offset list, with Cb offset +1 and Cr offset -1.
      w.se(1);
      w.se(-1);
    }
    w.ue(extension->log2_sao_offset_scale_luma);
    w.ue(extension->log2_sao_offset_scale_chroma);
  }
  write_extension_data(w, *extension);
}

void write_sps_coding_tools(BitWriter& w, const SpsFields& f) {
  w.ue(f.log2_min_luma_coding_block_size_minus3);
  w.ue(f.log2_diff_max_min_luma_coding_block_size);
  w.ue(f.log2_min_luma_transform_block_size_minus2);
  w.ue(f.log2_diff_max_min_luma_transform_block_size);
  w.ue(f.max_transform_hierarchy_depth_inter);
  w.ue(f.max_transform_hierarchy_depth_intra);
  w.flag(f.scaling_list_enabled);
  if (f.scaling_list_enabled) {
    // The data-present flag is true exactly when a callback is supplied, and only that callback
    // writes the list data.
    w.flag(static_cast<bool>(f.scaling_list_data));
    if (f.scaling_list_data) f.scaling_list_data(w);
  }
  w.flag(f.amp_enabled);
  w.flag(f.sample_adaptive_offset_enabled);
  w.flag(f.pcm.has_value());
  if (f.pcm) {
    w.bits(f.pcm->sample_bit_depth_luma_minus1, 4);
    w.bits(f.pcm->sample_bit_depth_chroma_minus1, 4);
    w.ue(f.pcm->log2_min_pcm_minus3);
    w.ue(f.pcm->log2_diff_max_min_pcm);
    w.flag(f.pcm->loop_filter_disabled);
  }
}

void write_sps_reference_sets(BitWriter& w, const SpsFields& f) {
  // num_short_term_ref_pic_sets can override the coded count, but every set in the vector is still
  // written. Its index and the coded count decide which prediction fields appear.
  auto num_sets = f.num_short_term_ref_pic_sets.value_or(static_cast<std::uint32_t>(f.st_ref_pic_sets.size()));
  w.ue(num_sets);
  for (std::uint32_t i = 0; i < f.st_ref_pic_sets.size(); ++i) write_st_ref_pic_set(w, i, num_sets, f.st_ref_pic_sets[i]);
  w.flag(f.long_term_ref_pics.has_value());
  if (f.long_term_ref_pics) {
    // The long-term count can also be overridden apart from the number of candidates written.
    w.ue(f.num_long_term_ref_pics_sps.value_or(static_cast<std::uint32_t>(f.long_term_ref_pics->size())));
    for (const auto& candidate : *f.long_term_ref_pics) {
      // The POC LSB field is log2_max_pic_order_cnt_lsb_minus4 + 4 bits wide; for example, minus4
      // = 4 gives 8 bits.
      w.bits(candidate.lt_ref_pic_poc_lsb, f.log2_max_pic_order_cnt_lsb_minus4 + 4);
      w.flag(candidate.used_by_curr_pic);
    }
  }
}

}  // namespace

void write_st_ref_pic_set(BitWriter& w, std::uint32_t st_rps_idx, std::uint32_t num_short_term_ref_pic_sets,
                          const StRpsSyntax& rps) {
  // The prediction flag is coded only for sets after the first.
  if (st_rps_idx != 0) w.flag(rps.inter_ref_pic_set_prediction_flag);
  if (rps.inter_ref_pic_set_prediction_flag) {
    // delta_idx_minus1 appears only when st_rps_idx equals the SPS count, which is the case for a
    // set coded in a slice header.
    if (st_rps_idx == num_short_term_ref_pic_sets) w.ue(rps.delta_idx_minus1);
    w.flag(rps.delta_rps_sign);
    w.ue(rps.abs_delta_rps_minus1);
    // use_delta_flag[j] is read only when used_by_curr_pic_flag[j] is false, and the loop length
    // comes from used_by_curr_pic_flag.
    for (std::size_t j = 0; j < rps.used_by_curr_pic_flag.size(); ++j) {
      w.flag(rps.used_by_curr_pic_flag[j]);
      if (!rps.used_by_curr_pic_flag[j]) w.flag(rps.use_delta_flag[j]);
    }
    return;
  }
  // The explicit form takes its counts from the delta vectors, and each used flag is read at the
  // same index as its delta.
  w.ue(rps.delta_poc_s0_minus1.size());
  w.ue(rps.delta_poc_s1_minus1.size());
  for (std::size_t i = 0; i < rps.delta_poc_s0_minus1.size(); ++i) {
    w.ue(rps.delta_poc_s0_minus1[i]);
    w.flag(rps.used_by_curr_pic_s0_flag[i]);
  }
  for (std::size_t i = 0; i < rps.delta_poc_s1_minus1.size(); ++i) {
    w.ue(rps.delta_poc_s1_minus1[i]);
    w.flag(rps.used_by_curr_pic_s1_flag[i]);
  }
}

BitWriter write_vps(const VpsFields& f) {
  BitWriter w;
  w.bits(0, 4);  // vps_video_parameter_set_id
  // The value 3 in two bits sets both base-layer flags.
  w.bits(3, 2);  // vps_base_layer_internal_flag, vps_base_layer_available_flag
  w.bits(0, 6);  // vps_max_layers_minus1
  w.bits(f.vps_max_sub_layers_minus1, 3);
  w.flag(true);  // vps_temporal_id_nesting_flag
  w.bits(f.reserved_0xffff_16bits, 16);
  // A value of 7 writes profile_tier_level with no sub-layer part.
  write_profile_tier_level(w, f.vps_max_sub_layers_minus1 == 7 ? 0 : f.vps_max_sub_layers_minus1);
  w.flag(f.sub_layer_ordering_info_present);
  // Without ordering info, only the entry for the highest sub-layer is written.
  std::uint32_t first = f.sub_layer_ordering_info_present ? 0 : f.vps_max_sub_layers_minus1;
  for (std::uint32_t i = first; i <= f.vps_max_sub_layers_minus1; ++i) {
    // Entry i writes buffering as the base plus i, reorder as i and latency as 0; base 4 with i =
    // 2 gives 6, 2, 0.
    w.ue(f.max_dec_pic_buffering_minus1 + i);
    w.ue(i);
    w.ue(0);
  }
  w.bits(f.vps_max_layer_id, 6);
  w.ue(f.vps_num_layer_sets_minus1);
  // Writing 1 in max_layer_id + 1 bits sets only the last flag of each layer set, the flag for the
  // highest layer id.
  for (std::uint32_t i = 1; i <= f.vps_num_layer_sets_minus1; ++i) w.bits(1, f.vps_max_layer_id + 1);
  w.flag(f.timing_info_present);
  if (f.timing_info_present) {
    // num_units_in_tick is 1 and time_scale is 25.
    w.bits(1, 32);
    w.bits(25, 32);
    w.flag(true);  // vps_poc_proportional_to_timing_flag
    w.ue(0);
    w.ue(f.num_hrd_parameters);
  }
  // Returning here omits the extension flag and the trailing bits; bytes() pads the partial last
  // byte with zeros.
  if (f.end_before_extension_flag) return w;
  w.flag(false);  // vps_extension_flag
  w.trailing_bits();
  return w;
}

std::vector<std::uint8_t> build_vps(const VpsFields& f) { return write_vps(f).bytes(); }

BitWriter write_sps(const SpsFields& f) {
  BitWriter w;
  w.bits(0, 4);  // sps_video_parameter_set_id
  w.bits(f.sps_max_sub_layers_minus1, 3);
  w.flag(true);  // sps_temporal_id_nesting_flag
  write_profile_tier_level(w, f.sps_max_sub_layers_minus1 == 7 ? 0 : f.sps_max_sub_layers_minus1);
  w.ue(f.sps_seq_parameter_set_id);
  w.ue(f.chroma_format_idc);
  // separate_colour_plane_flag exists only for 4:4:4, the chroma_format_idc 3 case.
  if (f.chroma_format_idc == 3) w.flag(false);  // separate_colour_plane_flag
  w.ue(f.pic_width);
  w.ue(f.pic_height);
  w.flag(f.conformance_window.has_value());
  if (f.conformance_window) {
    for (std::uint32_t offset : *f.conformance_window) w.ue(offset);
  }
  w.ue(f.bit_depth_luma_minus8);
  w.ue(f.bit_depth_chroma_minus8);
  w.ue(f.log2_max_pic_order_cnt_lsb_minus4);
  w.flag(f.sub_layer_ordering_info_present);
  // One triple is written per vector element; the flag does not change how many are written.
  for (const auto& ordering : f.sub_layer_ordering) {
    w.ue(ordering.max_dec_pic_buffering_minus1);
    w.ue(ordering.max_num_reorder_pics);
    w.ue(ordering.max_latency_increase_plus1);
  }
  write_sps_coding_tools(w, f);
  write_sps_reference_sets(w, f);
  w.flag(f.temporal_mvp_enabled);
  w.flag(f.strong_intra_smoothing_enabled);
  // AfterStrongIntraSmoothing stops before the VUI flag.
  if (f.end == SpsEnd::AfterStrongIntraSmoothing) return w;
  w.flag(f.vui.has_value());
  if (f.vui) write_vui(w, *f.vui, f.sps_max_sub_layers_minus1);
  // AfterVui stops before the extension flags and the trailing bits.
  if (f.end == SpsEnd::AfterVui) return w;
  write_sps_extension(w, f.extension);
  w.trailing_bits();
  return w;
}

std::vector<std::uint8_t> build_sps(const SpsFields& f) { return write_sps(f).bytes(); }

BitWriter write_pps(const PpsFields& f) {
  BitWriter w;
  w.ue(f.pps_pic_parameter_set_id);
  w.ue(f.pps_seq_parameter_set_id);
  w.flag(f.dependent_slice_segments_enabled);
  w.flag(f.output_flag_present);
  w.bits(f.num_extra_slice_header_bits, 3);
  w.flag(f.sign_data_hiding_enabled);
  w.flag(f.cabac_init_present);
  w.ue(f.num_ref_idx_l0_default_active_minus1);
  w.ue(f.num_ref_idx_l1_default_active_minus1);
  w.se(f.init_qp_minus26);
  w.flag(f.constrained_intra_pred);
  w.flag(f.transform_skip_enabled);
  w.flag(f.diff_cu_qp_delta_depth.has_value());
  if (f.diff_cu_qp_delta_depth) w.ue(*f.diff_cu_qp_delta_depth);
  w.se(f.cb_qp_offset);
  w.se(f.cr_qp_offset);
  w.flag(f.slice_chroma_qp_offsets_present);
  w.flag(f.weighted_pred);
  w.flag(f.weighted_bipred);
  w.flag(f.transquant_bypass_enabled);
  w.flag(f.tiles.has_value());
  // tiles_enabled_flag comes before entropy_coding_sync_enabled_flag, and the tile details follow
  // both.
  w.flag(f.entropy_coding_sync_enabled);
  if (f.tiles) {
    w.ue(f.tiles->num_tile_columns_minus1);
    w.ue(f.tiles->num_tile_rows_minus1);
    w.flag(f.tiles->uniform_spacing);
    if (!f.tiles->uniform_spacing) {
      // All column widths are written before any row height, each as a minus1 value.
      for (std::uint32_t width : f.tiles->column_width_minus1) w.ue(width);
      for (std::uint32_t height : f.tiles->row_height_minus1) w.ue(height);
    }
    w.flag(f.tiles->loop_filter_across_tiles);
  }
  w.flag(f.loop_filter_across_slices_enabled);
  w.flag(f.deblocking_control.has_value());
  if (f.deblocking_control) {
    w.flag(f.deblocking_control->override_enabled);
    w.flag(f.deblocking_control->pps_deblocking_filter_disabled);
    // The offsets are present only when deblocking is not disabled in the PPS.
    if (!f.deblocking_control->pps_deblocking_filter_disabled) {
      w.se(f.deblocking_control->beta_offset_div2);
      w.se(f.deblocking_control->tc_offset_div2);
    }
  }
  w.flag(static_cast<bool>(f.scaling_list_data));
  if (f.scaling_list_data) f.scaling_list_data(w);
  w.flag(f.lists_modification_present);
  w.ue(f.log2_parallel_merge_level_minus2);
  w.flag(f.slice_segment_header_extension_present);
  // AfterHeaderExtensionFlag stops before the extension flags and the trailing bits.
  if (f.end == PpsEnd::AfterHeaderExtensionFlag) return w;
  write_pps_extension(w, f.extension, f.transform_skip_enabled);
  w.trailing_bits();
  return w;
}

std::vector<std::uint8_t> build_pps(const PpsFields& f) { return write_pps(f).bytes(); }

void write_scaling_list_data(BitWriter& w, int size_id, int matrix_id, const std::function<void(BitWriter&)>& list) {
  for (int s = 0; s < 4; ++s) {
    // For size 3, matrixId steps by 3, so only matrices 0 and 3 are written, giving 6 + 6 + 6 + 2
    // = 20 lists.
    for (int m = 0; m < 6; m += s == 3 ? 3 : 1) {
      if (s == size_id && m == matrix_id) {
        // The callback writes the selected list whole, including its own prediction mode flag.
        list(w);
      } else {
        w.flag(false);  // scaling_list_pred_mode_flag
        // Copy mode with a delta of 0 selects the default list.
        w.ue(0);        // scaling_list_pred_matrix_id_delta
      }
    }
  }
}

// Size -1 and matrix -1 never match, so all 20 lists take the defaults and the empty callback is
// never called.
void write_default_scaling_list_data(BitWriter& w) { write_scaling_list_data(w, -1, -1, {}); }

}  // namespace quib::hevc::test
