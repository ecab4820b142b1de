/*
 * Parses a sequence parameter set payload into an Sps, reading syntax elements in bitstream order
 * through helpers that each fill one group of fields. The order of calls in parse_sps matters in
 * two ways. Each helper reads the bits that follow the previous one, and several checks lean on
 * fields set earlier. Examples are the picture size for the conformance window and coding-block
 * alignment, the bit depth for PCM depths, the POC LSB length for long-term pictures and the
 * short-term sets already parsed for prediction. Values outside the accepted ranges end the parse
 * with an error.
 */
#include "hevc_decoder/params/sps.h"

#include "hevc_decoder/bitstream/bit_reader.h"
#include "hevc_decoder/params/range_extension.h"
#include "hevc_decoder/params/vui.h"

namespace quib::hevc {
namespace {

constexpr std::uint32_t kMaxPictureSide = 32768;
constexpr std::uint32_t kMaxLog2PocLsbMinus4 = 12;
constexpr std::uint32_t kMaxDecPicBufferingMinus1 = 15;
constexpr std::uint32_t kMaxTransformHierarchyDepth = 4;
constexpr std::uint32_t kMaxShortTermRefPicSets = 64;
constexpr std::uint32_t kMaxLongTermRefPicsSps = 32;

HevcStatus read_picture_size(BitReader& reader, Sps& sps) {
  sps.pic_width_in_luma_samples = HEVC_TRY(reader.read_ue());
  // Zero, or more than 32,768 samples per side, is refused before anything derived from the size
  // is computed.
  if (sps.pic_width_in_luma_samples == 0 || sps.pic_width_in_luma_samples > kMaxPictureSide)
    return hevc_fail("HEVC picture dimensions out of range");
  sps.pic_height_in_luma_samples = HEVC_TRY(reader.read_ue());
  if (sps.pic_height_in_luma_samples == 0 || sps.pic_height_in_luma_samples > kMaxPictureSide)
    return hevc_fail("HEVC picture dimensions out of range");
  if (HEVC_TRY(reader.read_flag())) {
    sps.conf_win_left_offset = HEVC_TRY(reader.read_ue());
    sps.conf_win_right_offset = HEVC_TRY(reader.read_ue());
    sps.conf_win_top_offset = HEVC_TRY(reader.read_ue());
    sps.conf_win_bottom_offset = HEVC_TRY(reader.read_ue());
  }
  return {};
}

HevcStatus read_bit_depths(BitReader& reader, Sps& sps) {
  std::uint32_t luma_minus8 = HEVC_TRY(reader.read_ue());
  std::uint32_t chroma_minus8 = HEVC_TRY(reader.read_ue());
  // Only bit_depth_luma_minus8 of 0, 2 or 4 with an equal chroma value passes, giving 8, 10 or 12
  // bits.
  bool supported = (luma_minus8 == 0 || luma_minus8 == 2 || luma_minus8 == 4) && chroma_minus8 == luma_minus8;
  if (!supported) return hevc_unsupported("HEVC requires matching 8/10/12-bit planes");
  sps.BitDepthY = static_cast<std::uint8_t>(8 + luma_minus8);
  sps.BitDepthC = sps.BitDepthY;
  // PCM depths start equal to the sample depths so they hold a value even when PCM is off;
  // read_pcm replaces them.
  sps.PcmBitDepthY = sps.BitDepthY;
  sps.PcmBitDepthC = sps.BitDepthC;
  return {};
}

HevcStatus check_conformance_window(const Sps& sps) {
  // Offsets are in chroma units, so each counts twice in luma samples, and 64-bit sums keep large
  // offsets from wrapping. With width 1920, left 0 and right 4, columns is 8 and the cropped width
  // is 1912.
  std::uint64_t columns = 2 * (std::uint64_t(sps.conf_win_left_offset) + sps.conf_win_right_offset);
  std::uint64_t rows = 2 * (std::uint64_t(sps.conf_win_top_offset) + sps.conf_win_bottom_offset);
  // Requiring strictly less than the picture keeps the cropped size at least 1 and lets
  // cropped_size subtract in 32 bits.
  if (columns >= sps.pic_width_in_luma_samples || rows >= sps.pic_height_in_luma_samples)
    return hevc_fail("HEVC conformance window exceeds picture");
  return {};
}

HevcStatus read_sub_layer_ordering(BitReader& reader, Sps& sps) {
  bool info_present = HEVC_TRY(reader.read_flag());
  // Without info_present only the highest sub-layer is read. Sps holds one set of values, so with
  // info_present each pass overwrites the previous one and the highest sub-layer's values remain.
  for (unsigned i = info_present ? 0 : sps.sps_max_sub_layers_minus1; i <= sps.sps_max_sub_layers_minus1; ++i) {
    sps.sps_max_dec_pic_buffering_minus1 = HEVC_TRY(reader.read_ue());
    if (sps.sps_max_dec_pic_buffering_minus1 > kMaxDecPicBufferingMinus1)
      return hevc_fail("HEVC picture buffer count out of range");
    sps.sps_max_num_reorder_pics = HEVC_TRY(reader.read_ue());
    if (sps.sps_max_num_reorder_pics > sps.sps_max_dec_pic_buffering_minus1)
      return hevc_fail("HEVC picture buffer count out of range");
    sps.sps_max_latency_increase_plus1 = HEVC_TRY(reader.read_ue());
  }
  return {};
}

HevcStatus read_block_sizes(BitReader& reader, Sps& sps) {
  std::uint32_t min_cb_minus3 = HEVC_TRY(reader.read_ue());
  if (min_cb_minus3 > 3) return hevc_fail("HEVC coding block size out of range");
  std::uint32_t cb_diff = HEVC_TRY(reader.read_ue());
  if (cb_diff > 3) return hevc_fail("HEVC coding block size out of range");
  sps.MinCbLog2SizeY = static_cast<std::uint8_t>(min_cb_minus3 + 3);
  // Example: min_cb_minus3 0 and cb_diff 3 give an 8-sample minimum coding block and 64-sample
  // CTBs. CTBs below 16 are refused even when both inputs pass their own checks.
  std::uint32_t ctb_log2 = sps.MinCbLog2SizeY + cb_diff;
  if (ctb_log2 < 4 || ctb_log2 > 6) return hevc_fail("CtbLog2SizeY out of range");
  sps.CtbLog2SizeY = static_cast<std::uint8_t>(ctb_log2);
  sps.CtbSizeY = 1u << ctb_log2;

  std::uint32_t min_tb_minus2 = HEVC_TRY(reader.read_ue());
  if (min_tb_minus2 > 3) return hevc_fail("HEVC transform block size out of range");
  std::uint32_t tb_diff = HEVC_TRY(reader.read_ue());
  // The sum limit caps MaxTbLog2SizeY at 5, so transform blocks run from 4 to at most 32 samples.
  if (tb_diff > 3 || min_tb_minus2 + tb_diff > 3) return hevc_fail("HEVC transform block size out of range");
  sps.MinTbLog2SizeY = static_cast<std::uint8_t>(min_tb_minus2 + 2);
  sps.MaxTbLog2SizeY = static_cast<std::uint8_t>(sps.MinTbLog2SizeY + tb_diff);

  sps.max_transform_hierarchy_depth_inter = HEVC_TRY(reader.read_ue());
  if (sps.max_transform_hierarchy_depth_inter > kMaxTransformHierarchyDepth)
    return hevc_fail("HEVC transform hierarchy out of range");
  sps.max_transform_hierarchy_depth_intra = HEVC_TRY(reader.read_ue());
  if (sps.max_transform_hierarchy_depth_intra > kMaxTransformHierarchyDepth)
    return hevc_fail("HEVC transform hierarchy out of range");

  // Both sides must be multiples of the minimum coding block. With 8-sample blocks the mask is 7,
  // and 1920 × 1080 passes since neither value has any of its low three bits set.
  std::uint32_t min_cb_mask = (1u << sps.MinCbLog2SizeY) - 1;
  if ((sps.pic_width_in_luma_samples & min_cb_mask) != 0 || (sps.pic_height_in_luma_samples & min_cb_mask) != 0)
    return hevc_fail("HEVC coded extent is not coding-block aligned");
  return {};
}

HevcStatus read_scaling_lists(BitReader& reader, Sps& sps) {
  sps.scaling_list_enabled_flag = HEVC_TRY(reader.read_flag());
  if (!sps.scaling_list_enabled_flag) return {};
  // Enabled lists without scaling_list_data keep the defaults; when scaling lists are disabled,
  // scaling_lists stays empty.
  ScalingLists lists = default_scaling_lists();
  if (HEVC_TRY(reader.read_flag())) HEVC_TRY(parse_scaling_list_data(reader, lists));
  sps.scaling_lists = lists;
  return {};
}

HevcStatus read_pcm(BitReader& reader, Sps& sps) {
  if (!sps.pcm_enabled_flag) return {};
  // Four-bit fields plus one give PCM depths of 1 to 16, each held to at most the sample depth.
  // Chroma is compared with BitDepthY, which equals BitDepthC here.
  std::uint32_t luma_depth = HEVC_TRY(reader.read_bits(4)) + 1;
  if (luma_depth > sps.BitDepthY) return hevc_fail("pcm_sample_bit_depth exceeds bit depth");
  std::uint32_t chroma_depth = HEVC_TRY(reader.read_bits(4)) + 1;
  if (chroma_depth > sps.BitDepthY) return hevc_fail("pcm_sample_bit_depth exceeds bit depth");
  sps.PcmBitDepthY = static_cast<std::uint8_t>(luma_depth);
  sps.PcmBitDepthC = static_cast<std::uint8_t>(chroma_depth);
  std::uint32_t min_minus3 = HEVC_TRY(reader.read_ue());
  if (min_minus3 > 2) return hevc_fail("HEVC PCM block size out of range");
  std::uint32_t diff = HEVC_TRY(reader.read_ue());
  // PCM coding block sizes are limited to log2 3 through 5, that is 8 to 32 samples.
  if (diff > 2 || min_minus3 + diff > 2) return hevc_fail("HEVC PCM block size out of range");
  sps.Log2MinIpcmCbSizeY = static_cast<std::uint8_t>(min_minus3 + 3);
  sps.Log2MaxIpcmCbSizeY = static_cast<std::uint8_t>(sps.Log2MinIpcmCbSizeY + diff);
  sps.pcm_loop_filter_disabled_flag = HEVC_TRY(reader.read_flag());
  return {};
}

HevcStatus read_short_term_ref_pic_sets(BitReader& reader, Sps& sps) {
  sps.num_short_term_ref_pic_sets = HEVC_TRY(reader.read_ue());
  if (sps.num_short_term_ref_pic_sets > kMaxShortTermRefPicSets)
    return hevc_fail("num_short_term_ref_pic_sets out of range");
  for (std::uint32_t i = 0; i < sps.num_short_term_ref_pic_sets; ++i) {
    // Sets are appended only after parsing, so set i sees exactly sets 0 to i-1 as its prediction
    // candidates.
    StRefPicSet set =
        HEVC_TRY(parse_st_ref_pic_set(reader, i, sps.num_short_term_ref_pic_sets, sps.st_ref_pic_sets));
    sps.st_ref_pic_sets.push_back(std::move(set));
  }
  return {};
}

HevcStatus read_long_term_ref_pics(BitReader& reader, Sps& sps) {
  sps.long_term_ref_pics_present_flag = HEVC_TRY(reader.read_flag());
  if (!sps.long_term_ref_pics_present_flag) return {};
  sps.num_long_term_ref_pics_sps = HEVC_TRY(reader.read_ue());
  if (sps.num_long_term_ref_pics_sps > kMaxLongTermRefPicsSps)
    return hevc_fail("num_long_term_ref_pics_sps out of range");
  for (std::uint32_t i = 0; i < sps.num_long_term_ref_pics_sps; ++i) {
    // Each LSB field is log2_max_pic_order_cnt_lsb bits wide, which parse_sps sets before this
    // call.
    sps.lt_ref_pic_poc_lsb_sps.push_back(HEVC_TRY(reader.read_bits(sps.log2_max_pic_order_cnt_lsb)));
    sps.used_by_curr_pic_lt_sps_flag.push_back(HEVC_TRY(reader.read_flag()));
  }
  return {};
}

HevcStatus read_header(BitReader& reader, Sps& sps) {
  sps.sps_video_parameter_set_id = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(4)));
  sps.sps_max_sub_layers_minus1 = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(3)));
  // Seven is the one 3-bit value refused.
  if (sps.sps_max_sub_layers_minus1 == 7) return hevc_fail("sps_max_sub_layers_minus1 out of range");
  sps.sps_temporal_id_nesting_flag = HEVC_TRY(reader.read_flag());
  // The layout of profile_tier_level depends on the sub-layer count, so the count is read first.
  sps.profile_tier_level = HEVC_TRY(parse_profile_tier_level(reader, sps.sps_max_sub_layers_minus1));
  sps.sps_seq_parameter_set_id = HEVC_TRY(reader.read_ue());
  if (sps.sps_seq_parameter_set_id > kMaxSpsId) return hevc_fail("SPS id out of range");
  sps.chroma_format_idc = HEVC_TRY(reader.read_ue());
  if (sps.chroma_format_idc != 1) return hevc_fail("only 4:2:0 (chroma_format_idc=1) supported");
  return {};
}

}  // namespace

CroppedSize cropped_size(const Sps& sps) {
  // Relies on the window check in parse_sps: the amount subtracted is below each side, so neither
  // result wraps.
  return {sps.pic_width_in_luma_samples - 2 * (sps.conf_win_left_offset + sps.conf_win_right_offset),
          sps.pic_height_in_luma_samples - 2 * (sps.conf_win_top_offset + sps.conf_win_bottom_offset)};
}

HevcResult<Sps> parse_sps(std::span<const std::uint8_t> payload) {
  BitReader reader(payload);
  Sps sps;
  HEVC_TRY(read_header(reader, sps));
  HEVC_TRY(read_picture_size(reader, sps));
  HEVC_TRY(read_bit_depths(reader, sps));
  // Runs once the size and window offsets are known, so a window that does not fit ends the parse
  // before any later field is read.
  HEVC_TRY(check_conformance_window(sps));
  std::uint32_t log2_max_poc_lsb_minus4 = HEVC_TRY(reader.read_ue());
  if (log2_max_poc_lsb_minus4 > kMaxLog2PocLsbMinus4)
    return hevc_fail("log2_max_pic_order_cnt_lsb_minus4 out of range");
  // The LSB length is 4 to 16 bits.
  sps.log2_max_pic_order_cnt_lsb = static_cast<std::uint8_t>(log2_max_poc_lsb_minus4 + 4);
  HEVC_TRY(read_sub_layer_ordering(reader, sps));
  HEVC_TRY(read_block_sizes(reader, sps));
  HEVC_TRY(read_scaling_lists(reader, sps));
  sps.amp_enabled_flag = HEVC_TRY(reader.read_flag());
  sps.sample_adaptive_offset_enabled_flag = HEVC_TRY(reader.read_flag());
  sps.pcm_enabled_flag = HEVC_TRY(reader.read_flag());
  HEVC_TRY(read_pcm(reader, sps));
  HEVC_TRY(read_short_term_ref_pic_sets(reader, sps));
  HEVC_TRY(read_long_term_ref_pics(reader, sps));
  sps.sps_temporal_mvp_enabled_flag = HEVC_TRY(reader.read_flag());
  sps.strong_intra_smoothing_enabled_flag = HEVC_TRY(reader.read_flag());
  sps.colour = HEVC_TRY(parse_vui(reader, sps.sps_max_sub_layers_minus1));
  // Copied from the parsed VUI, so it holds whatever parse_vui left there, which is its default
  // when no chroma location is coded.
  sps.chroma_sample_loc_type_top_field = sps.colour.chroma_sample_loc_type_top_field;
  ExtensionFlags extensions = HEVC_TRY(read_extension_flags(reader));
  // Range extension and screen content tools are refused only after the rest of the SPS has
  // parsed.
  HEVC_TRY(check_sps_extensions(reader, extensions));
  return sps;
}

}  // namespace quib::hevc
