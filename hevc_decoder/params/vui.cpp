/*
 * Parses the VUI part of an SPS and keeps only the video full range flag, the colour description
 * code points and the top-field chroma location in VuiInfo. Everything else is read past, so the
 * reader ends where the SPS continues. Fields absent from the bitstream leave VuiInfo's defaults
 * in place, and a VUI whose present flag is clear returns those defaults untouched.
 */
#include "hevc_decoder/params/vui.h"

#include "hevc_decoder/params/hrd_parameters.h"

namespace quib::hevc {
namespace {

constexpr std::uint32_t kExtendedSar = 255;
constexpr std::uint32_t kMaxChromaSampleLocType = 5;

HevcStatus skip_aspect_ratio_and_overscan(BitReader& reader) {
  if (HEVC_TRY(reader.read_flag())) {
    // An aspect_ratio_idc of 255 is followed by explicit 16-bit sar_width and sar_height fields.
    if (HEVC_TRY(reader.read_bits(8)) == kExtendedSar) HEVC_TRY(reader.skip_bits(16 + 16));
  }
  if (HEVC_TRY(reader.read_flag())) HEVC_TRY(reader.skip_bits(1));  // overscan_appropriate_flag
  return {};
}

HevcStatus read_video_signal_type(BitReader& reader, VuiInfo& vui) {
  if (!HEVC_TRY(reader.read_flag())) return {};
  HEVC_TRY(reader.skip_bits(3));  // video_format
  // Read whenever the signal type is present, even without a colour description.
  vui.video_full_range_flag = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(1)));
  if (HEVC_TRY(reader.read_flag())) {
    vui.colour_primaries = static_cast<std::uint16_t>(HEVC_TRY(reader.read_bits(8)));
    vui.transfer_characteristics = static_cast<std::uint16_t>(HEVC_TRY(reader.read_bits(8)));
    vui.matrix_coeffs = static_cast<std::uint16_t>(HEVC_TRY(reader.read_bits(8)));
  }
  return {};
}

HevcStatus read_chroma_location(BitReader& reader, VuiInfo& vui) {
  if (!HEVC_TRY(reader.read_flag())) return {};
  std::uint32_t top_field = HEVC_TRY(reader.read_ue());
  std::uint32_t bottom_field = HEVC_TRY(reader.read_ue());
  // Both fields are range checked, though only the top-field value is kept.
  if (top_field > kMaxChromaSampleLocType || bottom_field > kMaxChromaSampleLocType)
    return hevc_fail("HEVC chroma location out of range");
  vui.chroma_sample_loc_type_top_field = top_field;
  return {};
}

HevcStatus skip_ue_fields(BitReader& reader, int count) {
  for (int i = 0; i < count; ++i) HEVC_TRY(reader.read_ue());
  return {};
}

HevcStatus skip_timing(BitReader& reader, unsigned sps_max_sub_layers_minus1) {
  if (!HEVC_TRY(reader.read_flag())) return {};
  HEVC_TRY(reader.skip_bits(32 + 32));  // vui_num_units_in_tick, vui_time_scale
  if (HEVC_TRY(reader.read_flag())) HEVC_TRY(reader.read_ue());  // vui_num_ticks_poc_diff_one_minus1
  if (HEVC_TRY(reader.read_flag()))
    HEVC_TRY(skip_hrd_parameters(reader, true, sps_max_sub_layers_minus1));
  return {};
}

HevcStatus skip_bitstream_restriction(BitReader& reader) {
  if (!HEVC_TRY(reader.read_flag())) return {};
  // tiles_fixed_structure_flag, motion_vectors_over_pic_boundaries_flag,
  // restricted_ref_pic_lists_flag
  HEVC_TRY(reader.skip_bits(3));
  // min_spatial_segmentation_idc, max_bytes_per_pic_denom, max_bits_per_min_cu_denom,
  // log2_max_mv_length_horizontal, log2_max_mv_length_vertical
  return skip_ue_fields(reader, 5);
}

}  // namespace

HevcResult<VuiInfo> parse_vui(BitReader& reader, unsigned sps_max_sub_layers_minus1) {
  VuiInfo vui;
  // A clear vui_parameters_present_flag means nothing further belongs to the VUI.
  if (!HEVC_TRY(reader.read_flag())) return vui;
  HEVC_TRY(skip_aspect_ratio_and_overscan(reader));
  HEVC_TRY(read_video_signal_type(reader, vui));
  HEVC_TRY(read_chroma_location(reader, vui));
  // neutral_chroma_indication_flag, field_seq_flag, frame_field_info_present_flag
  HEVC_TRY(reader.skip_bits(3));
  // The four window offsets are read and discarded.
  if (HEVC_TRY(reader.read_flag())) HEVC_TRY(skip_ue_fields(reader, 4));  // default display window
  HEVC_TRY(skip_timing(reader, sps_max_sub_layers_minus1));
  HEVC_TRY(skip_bitstream_restriction(reader));
  return vui;
}

}  // namespace quib::hevc
