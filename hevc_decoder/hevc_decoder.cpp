/*
 * The public decoder owns the private DecoderState, forwards each NAL unit to push_nal with it and
 * reports values of the active SPS.
 */
#include "hevc_decoder/hevc_decoder.h"

#include "hevc_decoder/picture/decoder_state.h"
#include "hevc_decoder/picture/push_nal.h"

namespace quib::hevc {

HevcDecoder::HevcDecoder(const DecoderConfig& config) : state_(std::make_unique<DecoderState>()) {
  state_->config = config;
}

// Defined here, where DecoderState is a complete type, which the unique_ptr needs to delete it.
HevcDecoder::~HevcDecoder() = default;

HevcResult<std::optional<OutputPicture>> HevcDecoder::push_nal(const NalUnit& nal, CancelPredicate cancel) {
  return hevc::push_nal(*state_, nal, cancel);
}

std::optional<SequenceInfo> HevcDecoder::active_sequence() const {
  // No SPS accepted yet gives nullopt.
  if (!state_->sps) return std::nullopt;
  return SequenceInfo{.colour = state_->sps->colour,
                      .chroma_sample_loc_type_top_field = state_->sps->chroma_sample_loc_type_top_field,
                      .BitDepthY = state_->sps->BitDepthY};
}

}  // namespace quib::hevc
