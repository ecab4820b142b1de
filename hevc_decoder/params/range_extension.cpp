/*
 * Reads the extension-presence flags shared by SPS and PPS, and rejects any extension that turns
 * on a feature the decoder lacks. read_extension_flags must run first. Its result then goes to
 * check_sps_extensions or check_pps_extensions, which read the range-extension fields and refuse
 * any nonzero value or set flag. Screen-content extensions are refused outright.
 */
#include "hevc_decoder/params/range_extension.h"

namespace quib::hevc {
namespace {

// transform_skip_rotation_enabled_flag, transform_skip_context_enabled_flag,
// implicit_rdpcm_enabled_flag, explicit_rdpcm_enabled_flag,
// extended_precision_processing_flag, intra_smoothing_disabled_flag,
// high_precision_offsets_enabled_flag, persistent_rice_adaptation_enabled_flag,
// cabac_bypass_alignment_enabled_flag
constexpr unsigned kSpsRangeExtensionFlags = 9;

HevcStatus refuse_nonzero_ue(BitReader& reader) {
  if (HEVC_TRY(reader.read_ue()) != 0) return hevc_fail(kRangeExtensionRefused);
  return {};
}

HevcStatus refuse_set_flag(BitReader& reader) {
  if (HEVC_TRY(reader.read_flag())) return hevc_fail(kRangeExtensionRefused);
  return {};
}

}  // namespace

HevcResult<ExtensionFlags> read_extension_flags(BitReader& reader) {
  ExtensionFlags flags;
  // When the extension-present flag is clear, every flag stays false and nothing more is read.
  if (!HEVC_TRY(reader.read_flag())) return flags;
  flags.range = HEVC_TRY(reader.read_flag());
  HEVC_TRY(reader.skip_bits(2));  // multilayer and 3D extension flags
  flags.scc = HEVC_TRY(reader.read_flag());
  HEVC_TRY(reader.skip_bits(4));  // extension_4bits
  return flags;
}

HevcStatus check_sps_extensions(BitReader& reader, const ExtensionFlags& flags) {
  if (flags.range) {
    // All nine flags are read as one value, so any set flag makes it nonzero.
    if (HEVC_TRY(reader.read_bits(kSpsRangeExtensionFlags)) != 0) return hevc_fail(kRangeExtensionRefused);
  }
  // The screen-content extension is refused without reading its payload.
  if (flags.scc) return hevc_fail(kScreenContentRefused);
  return {};
}

HevcStatus check_pps_extensions(BitReader& reader, const ExtensionFlags& flags,
                                bool transform_skip_enabled_flag) {
  if (flags.range) {
    // log2_max_transform_skip_block_size_minus2
    if (transform_skip_enabled_flag) HEVC_TRY(refuse_nonzero_ue(reader));
    HEVC_TRY(refuse_set_flag(reader));  // cross_component_prediction_enabled_flag
    HEVC_TRY(refuse_set_flag(reader));  // chroma_qp_offset_list_enabled_flag
    HEVC_TRY(refuse_nonzero_ue(reader));  // log2_sao_offset_scale_luma
    HEVC_TRY(refuse_nonzero_ue(reader));  // log2_sao_offset_scale_chroma
  }
  if (flags.scc) return hevc_fail(kScreenContentRefused);
  return {};
}

}  // namespace quib::hevc
