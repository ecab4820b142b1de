/*
 * Parses one slice_segment_header() from an unescaped payload against the active SPS and PPS into
 * a SliceHeader. parse_slice_header first seeds the PPS defaults, then reads the fields every
 * segment carries. For an independent segment it hands off to read_independent_fields, which runs
 * the reference, SAO, inter, QP and loop-filter readers in bitstream order; each reader fills the
 * shared header and may use values an earlier one stored. Entry points and byte_alignment() follow
 * for every segment. inherit_independent_fields later completes a dependent segment's header by
 * copying the independent one and restoring the dependent's own fields.
 */
#include "hevc_decoder/slice/slice_header.h"

#include <algorithm>
#include <limits>

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {
namespace {

// Upper bounds on coded values: up to 15 active references per list, MaxNumMergeCand in 1..5,
// offsets of 1 to 32 bits, and SliceQpY at most 51.
constexpr std::uint32_t kMaxRefIdxActiveMinus1 = 14;
constexpr std::uint32_t kMaxFiveMinusMaxNumMergeCand = 4;
constexpr std::uint32_t kMaxOffsetLenMinus1 = 31;
constexpr std::int64_t kMaxSliceQpY = 51;

HevcStatus read_segment_address(BitReader& reader, const Sps& sps, const Pps& pps, SliceHeader& header) {
  if (pps.dependent_slice_segments_enabled_flag) header.dependent_slice_segment_flag = HEVC_TRY(reader.read_flag());
  std::uint32_t pic_size = pic_size_in_ctbs(sps);
  // The address takes Ceil(Log2(PicSizeInCtbsY)) bits and is absent, staying 0, with one CTB.
  // Example: 100 CTBs give 7 bits, and the values 100 to 127 are rejected.
  if (pic_size >= 2) header.slice_segment_address = HEVC_TRY(reader.read_bits(ceil_log2(pic_size)));
  if (header.slice_segment_address >= pic_size) return hevc_fail("slice_segment_address out of range");
  return {};
}

HevcStatus read_short_term_set(BitReader& reader, const Sps& sps, SliceHeader& header) {
  header.short_term_ref_pic_set_sps_flag = HEVC_TRY(reader.read_flag());
  if (!header.short_term_ref_pic_set_sps_flag) {
    // The slice's own set is parsed as set number num_short_term_ref_pic_sets, with the SPS sets
    // available for prediction.
    header.st_ref_pic_set = HEVC_TRY(parse_st_ref_pic_set(reader, sps.num_short_term_ref_pic_sets,
                                                          sps.num_short_term_ref_pic_sets, sps.st_ref_pic_sets));
    return {};
  }
  if (sps.num_short_term_ref_pic_sets == 0)
    return hevc_fail("short_term_ref_pic_set_sps_flag set but SPS has no ST-RPSs");
  // With one SPS set the index is absent and stays 0. Example: 5 sets give a 3-bit index, and the
  // check below rejects 5 to 7.
  if (sps.num_short_term_ref_pic_sets >= 2)
    header.short_term_ref_pic_set_idx = HEVC_TRY(reader.read_bits(ceil_log2(sps.num_short_term_ref_pic_sets)));
  if (header.short_term_ref_pic_set_idx >= sps.num_short_term_ref_pic_sets)
    return hevc_fail("short_term_ref_pic_set_idx out of range");
  return {};
}

HevcStatus read_reference_syntax(BitReader& reader, const Sps& sps, SliceHeader& header) {
  // IDR segments skip this whole group: the POC lsb, the short-term set, the long-term pictures
  // and the temporal MVP flag.
  header.slice_pic_order_cnt_lsb = HEVC_TRY(reader.read_bits(sps.log2_max_pic_order_cnt_lsb));
  HEVC_TRY(read_short_term_set(reader, sps, header));
  if (sps.long_term_ref_pics_present_flag) {
    // The long-term lists move into the header, where num_pic_total_curr later counts
    // UsedByCurrPicLt.
    LongTermPics pics = HEVC_TRY(parse_long_term_pics(reader, sps));
    header.num_long_term_sps = pics.num_long_term_sps;
    header.PocLsbLt = std::move(pics.PocLsbLt);
    header.UsedByCurrPicLt = std::move(pics.UsedByCurrPicLt);
    header.delta_poc_msb_present_flag = std::move(pics.delta_poc_msb_present_flag);
    header.delta_poc_msb_cycle_lt = std::move(pics.delta_poc_msb_cycle_lt);
  }
  if (sps.sps_temporal_mvp_enabled_flag) header.slice_temporal_mvp_enabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

// NumPicTotalCurr: the pictures of the chosen short-term set and the long-term
// pictures that the current picture uses.
std::uint32_t num_pic_total_curr(const Sps& sps, const SliceHeader& header) {
  // Takes the set the slice uses, either from the SPS by index or the slice's own; when there is
  // none, only long-term pictures count.
  const StRefPicSet* set = nullptr;
  if (header.short_term_ref_pic_set_sps_flag) {
    if (header.short_term_ref_pic_set_idx < sps.st_ref_pic_sets.size())
      set = &sps.st_ref_pic_sets[header.short_term_ref_pic_set_idx];
  } else if (header.st_ref_pic_set) {
    set = &*header.st_ref_pic_set;
  }
  auto count = [](const std::vector<bool>& flags) {
    return static_cast<std::uint32_t>(std::count(flags.begin(), flags.end(), true));
  };
  // Example: long-term flags {1, 0}, S0 flags {1, 1} and S1 flags {1} give 1 + 2 + 1 = 4.
  std::uint32_t total = count(header.UsedByCurrPicLt);
  if (set) total += count(set->UsedByCurrPicS0) + count(set->UsedByCurrPicS1);
  return total;
}

HevcResult<std::vector<std::uint32_t>> read_list_entries(BitReader& reader, std::uint32_t count,
                                                         std::uint32_t num_pic_total_curr,
                                                         std::string_view range_message) {
  std::vector<std::uint32_t> entries;
  // Each entry takes Ceil(Log2(num_pic_total_curr)) bits; the caller passes at least 2, which
  // ceil_log2 needs. Example: 4 pictures give 2-bit entries.
  unsigned bits = ceil_log2(num_pic_total_curr);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t entry = HEVC_TRY(reader.read_bits(bits));
    if (entry >= num_pic_total_curr) return hevc_fail(range_message);
    entries.push_back(entry);
  }
  return entries;
}

HevcStatus read_list_modification(BitReader& reader, const Sps& sps, SliceHeader& header) {
  std::uint32_t total = num_pic_total_curr(sps, header);
  // With fewer than two current pictures, ref_pic_lists_modification() is absent, so the flags
  // stay false and the lists stay empty.
  if (total < 2) return {};
  header.ref_pic_list_modification_flag_l0 = HEVC_TRY(reader.read_flag());
  if (header.ref_pic_list_modification_flag_l0) {
    // One entry per active L0 reference, so this must run after read_reference_counts.
    header.list_entry_l0 = HEVC_TRY(
        read_list_entries(reader, header.num_ref_idx_l0_active_minus1 + 1, total, "list_entry_l0 out of range"));
  }
  if (header.slice_type != kSliceB) return {};
  header.ref_pic_list_modification_flag_l1 = HEVC_TRY(reader.read_flag());
  if (header.ref_pic_list_modification_flag_l1) {
    header.list_entry_l1 = HEVC_TRY(
        read_list_entries(reader, header.num_ref_idx_l1_active_minus1 + 1, total, "list_entry_l1 out of range"));
  }
  return {};
}

HevcStatus read_reference_counts(BitReader& reader, SliceHeader& header) {
  bool is_b = header.slice_type == kSliceB;
  if (HEVC_TRY(reader.read_flag())) {  // num_ref_idx_active_override_flag
    // Without the override both counts keep the PPS defaults from set_absent_values; P slices
    // never read the L1 count.
    header.num_ref_idx_l0_active_minus1 = HEVC_TRY(reader.read_ue());
    if (is_b) header.num_ref_idx_l1_active_minus1 = HEVC_TRY(reader.read_ue());
  }
  // The check also covers the PPS defaults, since they sit in the same fields.
  if (header.num_ref_idx_l0_active_minus1 > kMaxRefIdxActiveMinus1 ||
      header.num_ref_idx_l1_active_minus1 > kMaxRefIdxActiveMinus1)
    return hevc_fail("num_ref_idx_l{0,1}_active_minus1 out of range");
  return {};
}

HevcStatus read_collocated(BitReader& reader, SliceHeader& header) {
  if (!header.slice_temporal_mvp_enabled_flag) return {};
  if (header.slice_type == kSliceB) header.collocated_from_l0_flag = HEVC_TRY(reader.read_flag());
  // collocated_from_l0_flag defaults to true, so P slices take the collocated picture from L0.
  // collocated_ref_idx is read only when that list has more than one active entry; otherwise it
  // stays 0.
  std::uint32_t count_minus1 = header.collocated_from_l0_flag ? header.num_ref_idx_l0_active_minus1
                                                              : header.num_ref_idx_l1_active_minus1;
  if (count_minus1 > 0) header.collocated_ref_idx = HEVC_TRY(reader.read_ue());
  return {};
}

HevcStatus read_inter_syntax(BitReader& reader, const Sps& sps, const Pps& pps, SliceHeader& header) {
  bool is_b = header.slice_type == kSliceB;
  HEVC_TRY(read_reference_counts(reader, header));
  if (pps.lists_modification_present_flag) HEVC_TRY(read_list_modification(reader, sps, header));
  if (is_b) header.mvd_l1_zero_flag = HEVC_TRY(reader.read_flag());
  if (pps.cabac_init_present_flag) header.cabac_init_flag = HEVC_TRY(reader.read_flag());
  HEVC_TRY(read_collocated(reader, header));
  // Explicit weights are read for P slices under weighted_pred_flag and for B slices under
  // weighted_bipred_flag, sized by the active counts read above.
  if ((pps.weighted_pred_flag && !is_b) || (pps.weighted_bipred_flag && is_b)) {
    header.pred_weights =
        HEVC_TRY(parse_pred_weight_table(reader, header.slice_type, header.num_ref_idx_l0_active_minus1 + 1,
                                         header.num_ref_idx_l1_active_minus1 + 1, kChromaArrayType));
  }
  std::uint32_t five_minus_max_num_merge_cand = HEVC_TRY(reader.read_ue());
  if (five_minus_max_num_merge_cand > kMaxFiveMinusMaxNumMergeCand)
    return hevc_fail("five_minus_max_num_merge_cand out of range");
  // Example: a coded value of 3 gives MaxNumMergeCand 2; the range check keeps the result in 1..5.
  header.MaxNumMergeCand = 5 - five_minus_max_num_merge_cand;
  return {};
}

HevcStatus read_qp(BitReader& reader, const Sps& sps, const Pps& pps, SliceHeader& header) {
  header.slice_qp_delta = HEVC_TRY(reader.read_se());
  // SliceQpY must lie in -QpBdOffsetY..51 and is computed in 64 bits so that a large
  // slice_qp_delta cannot wrap. Example: BitDepthY 10 gives a floor of -12.
  std::int64_t slice_qp_y = pps.init_qp + header.slice_qp_delta;
  std::int64_t min_qp = -6 * (std::int64_t(sps.BitDepthY) - 8);
  if (slice_qp_y < min_qp || slice_qp_y > kMaxSliceQpY) return hevc_fail("SliceQpY out of range");
  header.SliceQpY = static_cast<std::int32_t>(slice_qp_y);
  if (pps.pps_slice_chroma_qp_offsets_present_flag) {
    header.slice_cb_qp_offset = HEVC_TRY(reader.read_se());
    header.slice_cr_qp_offset = HEVC_TRY(reader.read_se());
  }
  if (Pps::chroma_qp_offset_list_enabled_flag) header.cu_chroma_qp_offset_enabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

HevcStatus read_loop_filter_controls(BitReader& reader, const Pps& pps, SliceHeader& header) {
  bool override_flag = false;
  if (pps.deblocking_filter_override_enabled_flag) override_flag = HEVC_TRY(reader.read_flag());
  // Without the override, the deblocking fields keep the PPS values from set_absent_values; when
  // the slice disables deblocking, the beta and tc offsets keep them as well.
  if (override_flag) {
    header.slice_deblocking_filter_disabled_flag = HEVC_TRY(reader.read_flag());
    if (!header.slice_deblocking_filter_disabled_flag) {
      header.slice_beta_offset_div2 = HEVC_TRY(reader.read_se());
      header.slice_tc_offset_div2 = HEVC_TRY(reader.read_se());
    }
  }
  // The across-slices flag is present only when SAO or deblocking is active for the slice;
  // otherwise it keeps the PPS value.
  bool across_slices_coded = header.slice_sao_luma_flag || header.slice_sao_chroma_flag ||
                             !header.slice_deblocking_filter_disabled_flag;
  if (pps.pps_loop_filter_across_slices_enabled_flag && across_slices_coded)
    header.slice_loop_filter_across_slices_enabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

// The independent part of the header: everything between the segment address and the
// entry points.
HevcStatus read_independent_fields(BitReader& reader, const Sps& sps, const Pps& pps, SliceHeader& header) {
  HEVC_TRY(reader.skip_bits(pps.num_extra_slice_header_bits));  // slice_reserved_flag
  std::uint32_t slice_type = HEVC_TRY(reader.read_ue());
  // slice_type 0 is B, 1 is P and 2 is I; larger values are rejected.
  if (slice_type > kSliceI) return hevc_fail("invalid slice_type");
  header.slice_type = static_cast<std::uint8_t>(slice_type);
  if (pps.output_flag_present_flag) header.pic_output_flag = HEVC_TRY(reader.read_flag());
  if (!is_idr(header.unit_type)) HEVC_TRY(read_reference_syntax(reader, sps, header));
  if (sps.sample_adaptive_offset_enabled_flag) {
    header.slice_sao_luma_flag = HEVC_TRY(reader.read_flag());
    header.slice_sao_chroma_flag = HEVC_TRY(reader.read_flag());
  }
  if (header.slice_type != kSliceI) HEVC_TRY(read_inter_syntax(reader, sps, pps, header));
  HEVC_TRY(read_qp(reader, sps, pps, header));
  return read_loop_filter_controls(reader, pps, header);
}

// Every offset is read and checked, but only the first `kept` are stored: a segment starts
// fewer substreams than the picture has CTBs, so no later one can be used, and a long list of
// one-bit offsets would otherwise take 32 times the bytes of the header.
HevcStatus read_entry_points(BitReader& reader, std::uint32_t kept, SliceHeader& header) {
  std::uint32_t count = HEVC_TRY(reader.read_ue());
  // With no entry points, offset_len_minus1 is absent.
  if (count == 0) return {};
  std::uint32_t offset_len_minus1 = HEVC_TRY(reader.read_ue());
  if (offset_len_minus1 > kMaxOffsetLenMinus1) return hevc_fail("offset_len_minus1 out of range [0, 31]");
  unsigned bits = offset_len_minus1 + 1;
  // Reserve no more than the header's remaining bits can hold: a larger count runs out
  // of bits and ends as a truncated header.
  header.entry_point_offsets.reserve(std::min<std::uint64_t>({count, kept, reader.bits_left() / bits}));
  // The sums run in 64 bits and are checked against the uint32 range after each add. Example:
  // entry_point_offset_minus1 values 9 and 19 store 10 and 30.
  std::uint64_t sum = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    sum += std::uint64_t(HEVC_TRY(reader.read_bits(bits))) + 1;
    if (sum > std::numeric_limits<std::uint32_t>::max()) return hevc_fail("entry_point_offset overflow");
    // Offsets past `kept` are still read, so the reader ends at byte_alignment().
    if (i < kept) header.entry_point_offsets.push_back(static_cast<std::uint32_t>(sum));
  }
  return {};
}

HevcStatus read_byte_alignment(BitReader& reader) {
  // byte_alignment() is one 1 bit, then 0 bits up to the next byte boundary; any other bit fails.
  if (!HEVC_TRY(reader.read_flag())) return hevc_fail("byte_alignment: expected 1 bit");
  while (!reader.byte_aligned()) {
    if (HEVC_TRY(reader.read_flag())) return hevc_fail("byte_alignment: expected 0 bit");
  }
  return {};
}

// Seeds each field that H.265 fills from the PPS when absent, so a dependent segment and any
// skipped branch keep those values.
void set_absent_values(const Pps& pps, SliceHeader& header) {
  header.num_ref_idx_l0_active_minus1 = pps.num_ref_idx_l0_default_active_minus1;
  header.num_ref_idx_l1_active_minus1 = pps.num_ref_idx_l1_default_active_minus1;
  header.slice_deblocking_filter_disabled_flag = pps.pps_deblocking_filter_disabled_flag;
  header.slice_beta_offset_div2 = pps.pps_beta_offset_div2;
  header.slice_tc_offset_div2 = pps.pps_tc_offset_div2;
  header.slice_loop_filter_across_slices_enabled_flag = pps.pps_loop_filter_across_slices_enabled_flag;
}

}  // namespace

HevcResult<SliceHeader> parse_slice_header(std::span<const std::uint8_t> payload, NalUnitType unit_type,
                                           std::uint8_t nal_unit_type, const Sps& sps, const Pps& pps) {
  BitReader reader(payload);
  SliceHeader header;
  header.unit_type = unit_type;
  header.nal_unit_type = nal_unit_type;
  // Must run before any reading, since the readers overwrite only the fields they read.
  set_absent_values(pps, header);
  header.first_slice_segment_in_pic_flag = HEVC_TRY(reader.read_flag());
  // no_output_of_prior_pics_flag appears only in IRAP units.
  if (is_irap(unit_type)) header.no_output_of_prior_pics_flag = HEVC_TRY(reader.read_flag());
  header.slice_pic_parameter_set_id = HEVC_TRY(reader.read_ue());
  // A header that names any PPS other than the one passed in fails.
  if (header.slice_pic_parameter_set_id != pps.pps_pic_parameter_set_id)
    return hevc_fail("slice_pic_parameter_set_id does not match active PPS");
  // The first segment of a picture keeps address 0 and is never dependent.
  if (!header.first_slice_segment_in_pic_flag) HEVC_TRY(read_segment_address(reader, sps, pps, header));
  if (!header.dependent_slice_segment_flag) HEVC_TRY(read_independent_fields(reader, sps, pps, header));
  // Entry points are present for tiles or wavefronts in every segment; at most PicSizeInCtbsY
  // offsets are kept.
  if (pps.tiles_enabled_flag || pps.entropy_coding_sync_enabled_flag)
    HEVC_TRY(read_entry_points(reader, pic_size_in_ctbs(sps), header));
  // Extension headers are rejected rather than skipped.
  if (pps.slice_segment_header_extension_present_flag)
    return hevc_fail("slice_segment_header_extension not supported");
  HEVC_TRY(read_byte_alignment(reader));
  // The size counts whole bytes of the unescaped payload after alignment, which is where the slice
  // data starts.
  header.header_size_bits = std::uint64_t(reader.byte_position()) * 8;
  return header;
}

SliceHeader inherit_independent_fields(const SliceHeader& dependent, const SliceHeader& independent) {
  // Starts from the independent header and restores the segment's own fields; every other field,
  // including PicOrderCntVal, comes from the independent one.
  SliceHeader header = independent;
  header.first_slice_segment_in_pic_flag = dependent.first_slice_segment_in_pic_flag;
  header.no_output_of_prior_pics_flag = dependent.no_output_of_prior_pics_flag;
  header.slice_pic_parameter_set_id = dependent.slice_pic_parameter_set_id;
  header.dependent_slice_segment_flag = dependent.dependent_slice_segment_flag;
  header.slice_segment_address = dependent.slice_segment_address;
  header.entry_point_offsets = dependent.entry_point_offsets;
  header.header_size_bits = dependent.header_size_bits;
  header.unit_type = dependent.unit_type;
  header.nal_unit_type = dependent.nal_unit_type;
  header.temporal_id = dependent.temporal_id;
  return header;
}

}  // namespace quib::hevc
