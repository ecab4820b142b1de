/*
 * Turns SliceFields records into slice_segment_header() bits with a BitWriter, deciding each
 * element's presence from the SPS and PPS records, the NAL unit type and the slice type.
 * write_slice_header writes the common leading elements, hands independent segments to
 * write_independent_fields, then adds entry points, an empty extension and the chosen ending.
 * write_independent_fields calls the reference-picture, inter and weight helpers only when the
 * unit type or slice type calls for them. Several counts may be given apart from their lists, so a
 * test can build headers that disagree with their own contents.
 */
#include "tests/hevc_decoder/support/slice_header_builder.h"

namespace quib::hevc::test {
namespace {

// slice_type values follow H.265: 0 is B, 1 is P and 2 is I.
constexpr std::uint32_t kSliceB = 0;
constexpr std::uint32_t kSliceI = 2;

// Returns Ceil(Log2(count)): 0 for 0 or 1, 3 for both 5 and 8.
unsigned bits_for(std::uint32_t count) {
  unsigned bits = 0;
  while ((std::uint64_t(1) << bits) < count) ++bits;
  return bits;
}

void write_long_term(BitWriter& w, const SliceFields& s, const SpsFields& sps) {
  // An explicit num_long_term_ref_pics_sps takes precedence over the length of the SPS's list.
  std::uint32_t candidates = sps.num_long_term_ref_pics_sps.value_or(
      static_cast<std::uint32_t>(sps.long_term_ref_pics ? sps.long_term_ref_pics->size() : 0));
  // num_long_term_sps is written only when the SPS offers candidates; the second count is the
  // entries not taken from the SPS.
  if (candidates > 0) w.ue(s.num_long_term_sps);
  w.ue(s.long_term.size() - s.num_long_term_sps);
  for (const auto& entry : s.long_term) {
    if (entry.from_sps) {
      // lt_idx_sps takes Ceil(Log2(candidates)) bits and is absent with a single candidate.
      if (candidates > 1) w.bits(entry.lt_idx_sps, bits_for(candidates));
    } else {
      w.bits(entry.poc_lsb_lt, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
      w.flag(entry.used_by_curr_pic);
    }
    w.flag(entry.delta_poc_msb_present);
    if (entry.delta_poc_msb_present) w.ue(entry.delta_poc_msb_cycle_lt);
  }
}

void write_reference_syntax(BitWriter& w, const SliceFields& s, const SpsFields& sps) {
  w.bits(s.slice_pic_order_cnt_lsb, sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
  w.flag(s.short_term_ref_pic_set_sps_flag);
  auto num_sets = sps.num_short_term_ref_pic_sets.value_or(static_cast<std::uint32_t>(sps.st_ref_pic_sets.size()));
  if (!s.short_term_ref_pic_set_sps_flag) {
    // A set coded in the header is written with idx equal to num_sets, the index the syntax gives
    // a slice's own set.
    write_st_ref_pic_set(w, num_sets, num_sets, s.st_ref_pic_set);
  } else if (num_sets > 1) {
    // The index takes Ceil(Log2(num_sets)) bits and is absent when there is only one set.
    w.bits(s.short_term_ref_pic_set_idx, bits_for(num_sets));
  }
  if (sps.long_term_ref_pics) write_long_term(w, s, sps);
  if (sps.temporal_mvp_enabled) w.flag(s.slice_temporal_mvp_enabled);
}

// All luma flags come first, then all chroma flags, then the values of each entry in order.
void write_weights(BitWriter& w, const std::vector<WeightEntry>& entries) {
  for (const auto& entry : entries) w.flag(entry.luma.has_value());
  for (const auto& entry : entries) w.flag(entry.chroma.has_value());
  for (const auto& entry : entries) {
    if (entry.luma) {
      w.se((*entry.luma)[0]);
      w.se((*entry.luma)[1]);
    }
    if (entry.chroma) {
      for (const auto& pair : *entry.chroma) {
        w.se(pair[0]);
        w.se(pair[1]);
      }
    }
  }
}

void write_pred_weight_table(BitWriter& w, const PredWeightFields& p, bool is_b) {
  w.ue(p.luma_log2_weight_denom);
  w.se(p.delta_chroma_log2_weight_denom);
  write_weights(w, p.l0);
  if (is_b) write_weights(w, p.l1);
}

void write_inter_syntax(BitWriter& w, const SliceFields& s, const PpsFields& pps) {
  bool is_b = s.slice_type == kSliceB;
  w.flag(s.num_ref_idx_active_minus1.has_value());
  std::uint32_t l0 = pps.num_ref_idx_l0_default_active_minus1;
  std::uint32_t l1 = pps.num_ref_idx_l1_default_active_minus1;
  if (s.num_ref_idx_active_minus1) {
    l0 = (*s.num_ref_idx_active_minus1)[0];
    w.ue(l0);
    if (is_b) {
      l1 = (*s.num_ref_idx_active_minus1)[1];
      w.ue(l1);
    }
  }
  // Each list_entry takes Ceil(Log2(NumPicTotalCurr)) bits; with one picture or fewer the whole
  // modification syntax is absent.
  if (pps.lists_modification_present && s.num_pic_total_curr > 1) {
    unsigned bits = bits_for(s.num_pic_total_curr);
    w.flag(s.list_entry_l0.has_value());
    if (s.list_entry_l0) {
      for (std::uint32_t entry : *s.list_entry_l0) w.bits(entry, bits);
    }
    if (is_b) {
      w.flag(s.list_entry_l1.has_value());
      if (s.list_entry_l1) {
        for (std::uint32_t entry : *s.list_entry_l1) w.bits(entry, bits);
      }
    }
  }
  if (is_b) w.flag(s.mvd_l1_zero);
  if (pps.cabac_init_present) w.flag(s.cabac_init);
  if (s.slice_temporal_mvp_enabled) {
    if (is_b) w.flag(s.collocated_from_l0);
    // The index is written only when the collocated list has more than one active reference. P
    // slices keep collocated_from_l0 at its default, which the code reads although it never writes
    // it.
    if ((s.collocated_from_l0 && l0 > 0) || (!s.collocated_from_l0 && l1 > 0)) w.ue(s.collocated_ref_idx);
  }
  // `pred_weights` must be set whenever the PPS enables weighted prediction for this slice type.
  if ((pps.weighted_pred && !is_b) || (pps.weighted_bipred && is_b)) write_pred_weight_table(w, *s.pred_weights, is_b);
  w.ue(s.five_minus_max_num_merge_cand);
}

void write_independent_fields(BitWriter& w, const SliceFields& s, const SpsFields& sps, const PpsFields& pps,
                              std::uint8_t nal_unit_type) {
  w.bits(0, pps.num_extra_slice_header_bits);
  w.ue(s.slice_type);
  if (pps.output_flag_present) w.flag(s.pic_output);
  // Types 19 and 20 are the IDR types, which carry no POC LSB or reference picture sets.
  if (nal_unit_type != 19 && nal_unit_type != 20) write_reference_syntax(w, s, sps);
  if (sps.sample_adaptive_offset_enabled) {
    w.flag(s.sao_luma);
    w.flag(s.sao_chroma);
  }
  if (s.slice_type != kSliceI) write_inter_syntax(w, s, pps);
  w.se(s.slice_qp_delta);
  if (pps.slice_chroma_qp_offsets_present) {
    w.se(s.slice_cb_qp_offset);
    w.se(s.slice_cr_qp_offset);
  }
  // The PPS's disabled flag holds unless the slice overrides it; the effective value then decides
  // whether the loop-filter flag below is present.
  bool disabled = pps.deblocking_control && pps.deblocking_control->pps_deblocking_filter_disabled;
  if (pps.deblocking_control && pps.deblocking_control->override_enabled) {
    w.flag(s.deblocking_override.has_value());
    if (s.deblocking_override) {
      disabled = s.deblocking_override->disabled;
      w.flag(disabled);
      if (!disabled) {
        w.se(s.deblocking_override->beta_offset_div2);
        w.se(s.deblocking_override->tc_offset_div2);
      }
    }
  }
  if (pps.loop_filter_across_slices_enabled && (s.sao_luma || s.sao_chroma || !disabled))
    w.flag(s.loop_filter_across_slices);
}

void write_entry_points(BitWriter& w, const EntryPointFields& e) {
  // The written count can differ from the list length, yet every listed offset is written in
  // offset_len_minus1 + 1 bits.
  auto count = e.num_entry_point_offsets.value_or(static_cast<std::uint32_t>(e.entry_point_offset_minus1.size()));
  w.ue(count);
  if (count == 0) return;
  w.ue(e.offset_len_minus1);
  for (std::uint32_t offset : e.entry_point_offset_minus1) w.bits(offset, e.offset_len_minus1 + 1);
}

void write_end(BitWriter& w, SliceEnd end) {
  switch (end) {
    // The ordinary ending: rbsp trailing bits, a stop bit of 1 and then zeros.
    case SliceEnd::Aligned:
      w.trailing_bits();
      break;
    // Leaves the writer wherever the header ended, possibly mid-byte.
    case SliceEnd::NoAlignment:
      break;
    case SliceEnd::ZeroStopBit:
      // A 0 in the stop bit's place, then zeros to the byte end.
      w.flag(false);
      w.zero_to_byte_end();
      break;
    case SliceEnd::OneAfterStopBit:
      // The stop bit followed by a second 1 where only zeros may follow.
      w.flag(true);
      w.flag(true);
      w.zero_to_byte_end();
      break;
  }
}

}  // namespace

std::uint32_t pic_size_in_ctbs(const SpsFields& sps) {
  // Example: 8 × 8 minimum blocks with diff 1 give 16 × 16 CTBs; a 40 × 24 picture then has 3 × 2
  // = 6 CTBs.
  std::uint32_t ctb_log2 = sps.log2_min_luma_coding_block_size_minus3 + 3 + sps.log2_diff_max_min_luma_coding_block_size;
  std::uint32_t ctb = 1u << ctb_log2;
  return ((sps.pic_width + ctb - 1) >> ctb_log2) * ((sps.pic_height + ctb - 1) >> ctb_log2);
}

BitWriter write_slice_header(const SliceFields& s, const SpsFields& sps, const PpsFields& pps,
                             std::uint8_t nal_unit_type) {
  BitWriter w;
  w.flag(s.first_slice_segment_in_pic);
  // Types 16 to 23 are the IRAP range, the only ones that carry no_output_of_prior_pics_flag.
  if (nal_unit_type >= 16 && nal_unit_type <= 23) w.flag(s.no_output_of_prior_pics);
  w.ue(s.slice_pic_parameter_set_id);
  if (!s.first_slice_segment_in_pic) {
    if (pps.dependent_slice_segments_enabled) w.flag(s.dependent_slice_segment);
    std::uint32_t pic_size = pic_size_in_ctbs(sps);
    // The address takes Ceil(Log2(PicSizeInCtbsY)) bits, 3 for 6 CTBs; a one-CTB picture writes
    // none.
    if (pic_size > 1) w.bits(s.slice_segment_address, bits_for(pic_size));
  }
  if (!s.dependent_slice_segment) write_independent_fields(w, s, sps, pps, nal_unit_type);
  if (pps.tiles || pps.entropy_coding_sync_enabled) write_entry_points(w, s.entry_points);
  // The extension is always written empty, as length 0.
  if (pps.slice_segment_header_extension_present) w.ue(0);  // slice_segment_header_extension_length
  write_end(w, s.end);
  return w;
}

std::vector<std::uint8_t> build_slice_header(const SliceFields& s, const SpsFields& sps, const PpsFields& pps,
                                             std::uint8_t nal_unit_type) {
  return write_slice_header(s, sps, pps, nal_unit_type).bytes();
}

}  // namespace quib::hevc::test
