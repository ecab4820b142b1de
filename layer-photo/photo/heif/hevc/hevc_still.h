#pragma once

#include <cstdint>
#include <span>

#include "hevc_decoder/hevc_decoder.h"
#include "layer-photo/photo/heif/hevc/hevc_parameter_sets.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kHevcDecodeCancelled[] = "HEVC decode cancelled";
inline constexpr char kInvalidHevcNalCount[] = "Invalid HEVC NAL count";
inline constexpr char kMultipleHevcPictures[] = "Multiple HEVC pictures in one still item";
inline constexpr char kMissingHevcSequence[] = "Missing HEVC sequence";
inline constexpr char kIncompleteHevcStillPicture[] = "Incomplete HEVC still picture";

// The most units one item's stream may hold.
inline constexpr std::uint64_t kMaxHevcItemUnits = 65'536;

// The picture of a still item and what its sequence parameter set says about it.
struct HevcStill {
  hevc::OutputPicture picture;
  std::uint32_t chroma_sample_loc_type_top_field = 0;
  hevc::VuiInfo colour;
  std::uint8_t bit_depth_luma = 8;
};

// Asks `cancel` (a CancelFlag) whether decoding must stop.
bool hevc_cancel_predicate(const void* cancel);

// Decodes the one picture of an Annex-B stream with a fresh decoder; parameter sets and SEI
// after the picture are skipped, a second picture is refused.
Result<HevcStill> run_hevc_decoder(std::span<const std::uint8_t> stream, const hevc::DecoderConfig& config,
                                   const CancelFlag& cancel);

// What run_hevc_decoder gives for an item's stream, the parameter sets and then the payload's
// units: here the parameter sets come split and `payload_stream` holds the payload's units alone.
Result<HevcStill> run_hevc_decoder(const HevcParameterSets& parameter_sets,
                                   std::span<const std::uint8_t> payload_stream, const hevc::DecoderConfig& config,
                                   const CancelFlag& cancel);

}  // namespace quib
