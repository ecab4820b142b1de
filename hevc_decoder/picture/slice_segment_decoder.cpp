#include "hevc_decoder/picture/slice_segment_decoder.h"

namespace quib::hevc {

HevcResult<std::optional<OutputPicture>> decode_slice_segment(HevcDecoder& decoder, const NalUnit& nal,
                                                              NalUnitType unit_type, std::uint8_t nal_unit_type,
                                                              CancelPredicate /*cancel*/) {
  if (!decoder.sps) return hevc_fail("slice without active SPS");
  if (!decoder.pps) return hevc_fail("slice without active PPS");
  const Sps& sps = *decoder.sps;
  Pps& pps = *decoder.pps;
  if (pps.colWidth.empty()) HEVC_TRY(build_tile_tables(pps, sps));
  if (!decoder.ctb_scan) decoder.ctb_scan = build_ctb_scan_tables(pps, sps);
  SliceHeader header = HEVC_TRY(parse_slice_header(nal.payload(), unit_type, nal_unit_type, sps, pps));
  header.temporal_id = nal.temporal_id;
  if (decoder.config.require_still && header.slice_type != kSliceI)
    return hevc_unsupported("HEIF requires an intra-coded still picture");
  return hevc_fail(kSliceDataNotAvailable);
}

}  // namespace quib::hevc
