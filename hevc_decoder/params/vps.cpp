/*
 * Parses a video parameter set up to its extension flag. It keeps the IDs, layer and sub-layer
 * counts, profile_tier_level and the per-sub-layer ordering values, and reads past layer sets and
 * timing. Each step reads the bits after the previous one, so the call order in parse_vps is the
 * bitstream order.
 */
#include "hevc_decoder/params/vps.h"

#include "hevc_decoder/bitstream/bit_reader.h"

namespace quib::hevc {
namespace {

HevcStatus read_sub_layer_ordering(BitReader& reader, Vps& vps) {
  bool info_present = HEVC_TRY(reader.read_flag());
  unsigned last = vps.vps_max_sub_layers_minus1;
  // last is at most 6 because parse_vps refuses 7 before this call, so indexing stays inside the
  // 7-entry arrays. Without info_present only the highest entry is filled and the rest stay 0.
  for (unsigned i = info_present ? 0 : last; i <= last; ++i) {
    vps.vps_max_dec_pic_buffering_minus1[i] = HEVC_TRY(reader.read_ue());
    vps.vps_max_num_reorder_pics[i] = HEVC_TRY(reader.read_ue());
    vps.vps_max_latency_increase_plus1[i] = HEVC_TRY(reader.read_ue());
  }
  return {};
}

HevcStatus skip_layer_sets(BitReader& reader) {
  std::uint32_t max_layer_id = HEVC_TRY(reader.read_bits(6));
  std::uint32_t num_layer_sets_minus1 = HEVC_TRY(reader.read_ue());
  // One layer_id_included_flag per layer ID for each layer set after the first; the 64-bit product
  // cannot wrap.
  return reader.skip_bits(std::uint64_t(num_layer_sets_minus1) * (max_layer_id + 1));
}

HevcStatus read_timing_info(BitReader& reader) {
  bool timing_info_present = HEVC_TRY(reader.read_flag());
  if (!timing_info_present) return {};
  HEVC_TRY(reader.skip_bits(32 + 32));  // vps_num_units_in_tick, vps_time_scale
  bool poc_proportional_to_timing = HEVC_TRY(reader.read_flag());
  if (poc_proportional_to_timing) HEVC_TRY(reader.read_ue());
  std::uint32_t num_hrd_parameters = HEVC_TRY(reader.read_ue());
  // Any HRD parameters are refused rather than skipped.
  if (num_hrd_parameters != 0) return hevc_unsupported("hrd_parameters in VPS");
  return {};
}

}  // namespace

HevcResult<Vps> parse_vps(std::span<const std::uint8_t> payload) {
  BitReader reader(payload);
  Vps vps;
  vps.vps_video_parameter_set_id = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(4)));
  HEVC_TRY(reader.skip_bits(2));  // vps_base_layer_internal_flag, vps_base_layer_available_flag
  vps.vps_max_layers_minus1 = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(6)));
  vps.vps_max_sub_layers_minus1 = static_cast<std::uint8_t>(HEVC_TRY(reader.read_bits(3)));
  vps.vps_temporal_id_nesting_flag = HEVC_TRY(reader.read_flag());
  if (vps.vps_max_sub_layers_minus1 == kMaxSubLayers)
    return hevc_fail("vps_max_sub_layers_minus1 out of range");
  if (HEVC_TRY(reader.read_bits(16)) != 0xFFFF)
    return hevc_fail("vps_reserved_0xffff_16bits != 0xFFFF");
  vps.profile_tier_level =
      HEVC_TRY(parse_profile_tier_level(reader, vps.vps_max_sub_layers_minus1));
  HEVC_TRY(read_sub_layer_ordering(reader, vps));
  HEVC_TRY(skip_layer_sets(reader));
  HEVC_TRY(read_timing_info(reader));
  HEVC_TRY(reader.read_flag());  // vps_extension_flag: must be present, its value is ignored
  return vps;
}

}  // namespace quib::hevc
