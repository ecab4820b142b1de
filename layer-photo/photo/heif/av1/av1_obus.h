#pragma once

#include <cstdint>
#include <span>

#include "layer-photo/photo/heif/av1/av1_decoder.h"
#include "layer-photo/photo/heif/av1/av1_sequence_headers.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kTooManyAv1Obus[] = "Too many AV1 OBUs";
inline constexpr char kInvalidAv1ObuHeader[] = "Invalid AVIF AV1 OBU header";
inline constexpr char kTruncatedAv1Extension[] = "Truncated AV1 extension";
inline constexpr char kInvalidAv1ObuExtension[] = "Invalid AV1 OBU extension";
inline constexpr char kTruncatedAv1ObuLength[] = "Truncated AV1 OBU length";
inline constexpr char kInvalidAv1ObuLength[] = "Invalid AV1 OBU length";
inline constexpr char kTruncatedAv1Obu[] = "Truncated AV1 OBU";
inline constexpr char kAv1SequenceBeyondImage[] = "AV1 sequence dimensions exceed the admitted image";

// The most OBUs an item payload may hold.
inline constexpr std::uint64_t kMaxAv1Obus = 65536;

struct ObuSummary {
  bool sequence_header_seen = false;
  // OBU_FRAME_HEADER and OBU_FRAME units.
  std::uint64_t frame_obu_count = 0;
};

// Walks the OBUs of `bytes` (configuration OBUs or an item payload), at most `max_obus` of
// them; every sequence header is parsed by `decoder`, through `sequence_headers`, and must not
// allow frames beyond `width` × `height`.
Result<ObuSummary> parse_av1_obus(std::span<const std::uint8_t> bytes, std::uint64_t max_obus, std::uint32_t width,
                                  std::uint32_t height, const Av1Decoder& decoder,
                                  Av1SequenceHeaders& sequence_headers, const CancelFlag& cancel);

}  // namespace quib
