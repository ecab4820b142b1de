#include "layer-photo/photo/heif/hevc/hevc_still.h"

#include <optional>

namespace quib {
namespace {

Result<HevcStill> still_of(const hevc::HevcDecoder& decoder, hevc::OutputPicture picture) {
  const std::optional<hevc::SequenceInfo> sequence = decoder.active_sequence();
  if (!sequence) return fail(kMissingHevcSequence);
  return HevcStill{.picture = std::move(picture),
                   .chroma_sample_loc_type_top_field = sequence->chroma_sample_loc_type_top_field,
                   .colour = sequence->colour,
                   .bit_depth_luma = sequence->BitDepthY};
}

}  // namespace

bool hevc_cancel_predicate(const void* cancel) { return static_cast<const CancelFlag*>(cancel)->is_set(); }

Result<HevcStill> run_hevc_decoder(std::span<const std::uint8_t> stream, const hevc::DecoderConfig& config,
                                   const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kHevcDecodeCancelled);
  const std::vector<hevc::NalUnit> units = hevc::split_annexb(stream);
  if (units.empty() || units.size() > kMaxHevcItemUnits) return fail(kInvalidHevcNalCount);
  hevc::HevcDecoder decoder(config);
  const hevc::CancelPredicate predicate{&cancel, hevc_cancel_predicate};
  std::optional<HevcStill> still;
  for (const hevc::NalUnit& unit : units) {
    if (cancel.is_set()) return fail(kHevcDecodeCancelled);
    if (still) {
      if (hevc::is_vcl(unit)) return fail(kMultipleHevcPictures);
      continue;
    }
    auto pushed = decoder.push_nal(unit, predicate);
    if (!pushed) return fail(hevc::hevc_error_text(pushed.error()));
    if (*pushed) still = TRY(still_of(decoder, std::move(**pushed)));
  }
  if (cancel.is_set()) return fail(kHevcDecodeCancelled);
  if (!still) return fail(kIncompleteHevcStillPicture);
  return std::move(*still);
}

}  // namespace quib
