/*
 * Handles NAL units one at a time. VPS, SPS and PPS units are parsed and stored in DecoderState;
 * other non-VCL units are ignored; VCL units are checked against the still-picture setting and
 * passed to decode_slice_segment. An SPS must match the container's size and fit the memory budget
 * before it replaces the old one. A new SPS or PPS drops the CTB scan tables built from the active
 * pair.
 */
#include "hevc_decoder/picture/push_nal.h"

#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/params/vps.h"
#include "hevc_decoder/picture/slice_segment_decoder.h"

namespace quib::hevc {
namespace {

using PushResult = HevcResult<std::optional<OutputPicture>>;

bool is_parameter_set(NalUnitType type) {
  return type == NalUnitType::VpsNut || type == NalUnitType::SpsNut || type == NalUnitType::PpsNut;
}

// Rounds up to a multiple of 64: 1080 gives 1088, and 0 stays 0.
std::uint64_t ceil64(std::uint64_t value) { return (value + 63) / 64 * 64; }

HevcStatus accept_sps(DecoderState& decoder, const NalUnit& nal) {
  Sps sps = HEVC_TRY(parse_sps(nal.payload()));
  if (decoder.config.expected_size) {
    CroppedSize size = cropped_size(sps);
    if (size.width != decoder.config.expected_size->width || size.height != decoder.config.expected_size->height)
      return hevc_fail("HEVC dimensions disagree with the container");
  }
  // The estimate is at least kDecoderBaseBytes, so the default budget of 0 refuses every SPS. A
  // refused SPS leaves the previous one active.
  if (picture_memory_estimate(sps) > decoder.config.memory_budget)
    return hevc_fail("HEVC picture exceeds the codec memory budget");
  decoder.sps = std::move(sps);
  decoder.ctb_scan.reset();
  // The kept PPS's tile sizes were derived for the old picture size.
  if (decoder.pps) {
    decoder.pps->colWidth.clear();
    decoder.pps->rowHeight.clear();
  }
  return {};
}

HevcStatus accept_parameter_set(DecoderState& decoder, const NalUnit& nal) {
  // Any parameter set arriving between slice segments of one picture ends the run.
  if (decoder.current_picture) return hevc_fail("parameter sets changed during an incomplete picture");
  switch (nal.unit_type) {
    case NalUnitType::VpsNut:
      decoder.vps = HEVC_TRY(parse_vps(nal.payload()));
      return {};
    case NalUnitType::SpsNut:
      return accept_sps(decoder, nal);
    // Reached only for PPS units, since callers pass only parameter sets here.
    default:
      decoder.pps = HEVC_TRY(parse_pps(nal.payload()));
      decoder.ctb_scan.reset();
      return {};
  }
}

}  // namespace

// Example: 1920×1080 gives 1920 × 1088 × 64 = 133,693,440, plus 2,097,152 makes 135,790,592 bytes.
std::uint64_t picture_memory_estimate(const Sps& sps) {
  return ceil64(sps.pic_width_in_luma_samples) * ceil64(sps.pic_height_in_luma_samples) * 64 + kDecoderBaseBytes;
}

PushResult push_nal(DecoderState& decoder, const NalUnit& nal, CancelPredicate cancel) {
  // Polled before any parsing, so a cancelled run stops at the next NAL unit.
  if (cancel()) return hevc_fail("HEVC decode cancelled");
  if (is_parameter_set(nal.unit_type)) {
    HEVC_TRY(accept_parameter_set(decoder, nal));
    return std::nullopt;
  }
  if (!is_vcl(nal)) return std::nullopt;
  // A non-IRAP VCL unit is reported as unsupported rather than as a decoding failure.
  if (decoder.config.require_still && !is_irap(nal.unit_type))
    return hevc_unsupported("HEIF requires an independently coded still picture");
  // The predicate is passed on so the CTU walk can stop mid-picture.
  return decode_slice_segment(decoder, nal, nal.unit_type, nal.nal_unit_type, cancel);
}

}  // namespace quib::hevc
