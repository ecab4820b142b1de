/*
 * Feeds decoder units to a fresh HEVC decoder and keeps the first picture it puts out. That
 * picture comes with the chroma siting, colour information and luma bit depth of the sequence
 * active at that moment. After it, non-VCL units are skipped and a VCL unit is refused.
 * Cancellation is checked before decoding, before each unit, inside the decoder through
 * hevc_cancel_predicate, and once more at the end.
 */
#include "layer-photo/photo/heif/hevc/hevc_still.h"

#include <array>
#include <initializer_list>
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

// Decodes the one picture of the units of `parts`, one run after the other, with a fresh decoder.
Result<HevcStill> decode_units(std::initializer_list<std::span<const hevc::NalUnit>> parts,
                               const hevc::DecoderConfig& config, const CancelFlag& cancel) {
  std::size_t count = 0;
  for (const std::span<const hevc::NalUnit> part : parts) count += part.size();
  // The total over all runs is bounded before a decoder is built: an empty stream or one above
  // 65,536 units is refused.
  if (count == 0 || count > kMaxHevcItemUnits) return fail(kInvalidHevcNalCount);
  hevc::HevcDecoder decoder(config);
  const hevc::CancelPredicate predicate{&cancel, hevc_cancel_predicate};
  std::optional<HevcStill> still;
  for (const std::span<const hevc::NalUnit> part : parts) {
    for (const hevc::NalUnit& unit : part) {
      if (cancel.is_set()) return fail(kHevcDecodeCancelled);
      if (still) {
        if (hevc::is_vcl(unit)) return fail(kMultipleHevcPictures);
        continue;
      }
      auto pushed = decoder.push_nal(unit, predicate);
      if (!pushed) return fail(hevc::hevc_error_text(pushed.error()));
      // push_nal gives a present value when a picture is ready, and the active sequence is read at
      // that moment.
      if (*pushed) still = TRY(still_of(decoder, std::move(**pushed)));
    }
  }
  // Checked again so that a cancel set during the last push is reported as cancellation rather
  // than as a missing picture.
  if (cancel.is_set()) return fail(kHevcDecodeCancelled);
  if (!still) return fail(kIncompleteHevcStillPicture);
  return std::move(*still);
}

}  // namespace

bool hevc_cancel_predicate(const void* cancel) { return static_cast<const CancelFlag*>(cancel)->is_set(); }

Result<HevcStill> run_hevc_decoder(std::span<const std::uint8_t> stream, const hevc::DecoderConfig& config,
                                   const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kHevcDecodeCancelled);
  return decode_units({hevc::split_annexb(stream)}, config, cancel);
}

Result<HevcStill> run_hevc_decoder(const HevcParameterSets& parameter_sets,
                                   std::span<const std::uint8_t> payload_stream, const hevc::DecoderConfig& config,
                                   const CancelFlag& cancel) {
  if (cancel.is_set()) return fail(kHevcDecodeCancelled);
  const std::vector<hevc::NalUnit> units = hevc::split_annexb(payload_stream);
  // The payload count chooses the form of the last parameter set: with no payload units, it is the
  // one that ends the stream.
  const std::array<std::span<const hevc::NalUnit>, 2> runs = parameter_sets.units_before(units.size());
  return decode_units({runs[0], runs[1], units}, config, cancel);
}

}  // namespace quib
