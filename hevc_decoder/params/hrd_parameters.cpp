/*
 * Reads past hrd_parameters so later SPS or VPS fields line up, keeping only the presence flags
 * needed to know what follows. read_common_info reports whether NAL and VCL parameters exist and
 * whether sub-picture fields are coded. The per-sub-layer loop then reads the picture-rate and
 * low-delay flags that decide the CPB count. It calls skip_sub_layer once for each present
 * parameter type. Any read failure propagates through HEVC_TRY.
 */
#include "hevc_decoder/params/hrd_parameters.h"

#include <cstdint>

namespace quib::hevc {
namespace {

struct HrdPresence {
  bool nal = false;
  bool vcl = false;
  bool sub_pic = false;
};

HevcResult<HrdPresence> read_common_info(BitReader& reader) {
  HrdPresence presence;
  presence.nal = HEVC_TRY(reader.read_flag());
  presence.vcl = HEVC_TRY(reader.read_flag());
  // With neither NAL nor VCL parameters, the rest of the common block is absent and sub_pic stays
  // false.
  if (!presence.nal && !presence.vcl) return presence;
  presence.sub_pic = HEVC_TRY(reader.read_flag());
  if (presence.sub_pic) {
    // tick_divisor_minus2, du_cpb_removal_delay_increment_length_minus1,
    // sub_pic_cpb_params_in_pic_timing_sei_flag, dpb_output_delay_du_length_minus1
    HEVC_TRY(reader.skip_bits(8 + 5 + 1 + 5));
  }
  HEVC_TRY(reader.skip_bits(4 + 4));  // bit_rate_scale, cpb_size_scale
  if (presence.sub_pic) HEVC_TRY(reader.skip_bits(4));  // cpb_size_du_scale
  // initial_cpb_removal_delay_length_minus1, au_cpb_removal_delay_length_minus1,
  // dpb_output_delay_length_minus1
  HEVC_TRY(reader.skip_bits(5 + 5 + 5));
  return presence;
}

// sub_layer_hrd_parameters( i ) for cpb_cnt_minus1 + 1 entries.
HevcStatus skip_sub_layer(BitReader& reader, std::uint64_t cpb_count, bool sub_pic) {
  for (std::uint64_t i = 0; i < cpb_count; ++i) {
    HEVC_TRY(reader.read_ue());  // bit_rate_value_minus1
    HEVC_TRY(reader.read_ue());  // cpb_size_value_minus1
    if (sub_pic) {
      HEVC_TRY(reader.read_ue());  // cpb_size_du_value_minus1
      HEVC_TRY(reader.read_ue());  // bit_rate_du_value_minus1
    }
    HEVC_TRY(reader.read_flag());  // cbr_flag
  }
  return {};
}

}  // namespace

HevcStatus skip_hrd_parameters(BitReader& reader, bool common_info_present,
                               unsigned max_sub_layers_minus1) {
  // Without common info, both presence flags stay false, and each sub-layer iteration reads only
  // its timing fields.
  HrdPresence presence;
  if (common_info_present) presence = HEVC_TRY(read_common_info(reader));
  for (unsigned i = 0; i <= max_sub_layers_minus1; ++i) {
    bool fixed_pic_rate_general = HEVC_TRY(reader.read_flag());
    // The within-CVS flag is coded only when the general flag is clear; otherwise it is inferred
    // set.
    bool fixed_pic_rate_within_cvs = fixed_pic_rate_general;
    if (!fixed_pic_rate_general) fixed_pic_rate_within_cvs = HEVC_TRY(reader.read_flag());
    bool low_delay_hrd = false;
    if (fixed_pic_rate_within_cvs) {
      HEVC_TRY(reader.read_ue());  // elemental_duration_in_tc_minus1
    } else {
      low_delay_hrd = HEVC_TRY(reader.read_flag());
    }
    std::uint64_t cpb_count = 1;
    // low_delay_hrd stays false when it is not coded, so the count is read then. Widening before
    // adding one keeps the count from wrapping.
    if (!low_delay_hrd) cpb_count = std::uint64_t(HEVC_TRY(reader.read_ue())) + 1;
    if (presence.nal) HEVC_TRY(skip_sub_layer(reader, cpb_count, presence.sub_pic));
    if (presence.vcl) HEVC_TRY(skip_sub_layer(reader, cpb_count, presence.sub_pic));
  }
  return {};
}

}  // namespace quib::hevc
