#pragma once

#include <optional>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/bitstream/nal_unit.h"
#include "hevc_decoder/picture/cancel_predicate.h"
#include "hevc_decoder/picture/decoder_state.h"
#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

// The fixed working memory of a decoding run beside 64 bytes per padded sample.
inline constexpr std::uint64_t kDecoderBaseBytes = 2'097'152;

// The memory an SPS's picture needs: ceil64(width) × ceil64(height) × 64 bytes plus the
// fixed part, for the coded (uncropped) size.
std::uint64_t picture_memory_estimate(const Sps& sps);

// Takes one NAL unit in stream order: keeps parameter sets, refuses what the still
// picture rule forbids and decodes slice segments. Returns the picture once its last
// slice segment is decoded, nothing before, or the error that ends the run.
HevcResult<std::optional<OutputPicture>> push_nal(DecoderState& decoder, const NalUnit& nal, CancelPredicate cancel);

}  // namespace quib::hevc
