#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <tuple>

#include "layer-photo/photo/heif/av1/av1_decoder.h"
#include "layer-photo/photo/heif/av1/av1_obus.h"
#include "layer-photo/photo/heif/av1/av1_sequence_headers.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

// The most OBUs and bytes the configOBUs of an `av1C` record may hold. They hold a sequence
// header and maybe a few metadata OBUs; every image of the record gives them to its decoder,
// which reads each OBU again, so a record of many OBUs or bytes shared by the tiles of a grid
// would cost the decoders their product.
inline constexpr std::uint64_t kMaxAv1ConfigObus = 64;
inline constexpr std::uint64_t kMaxAv1ConfigObuBytes = 1'048'576;

// The AV1 headers one decode meets, each read once: the configOBUs of every `av1C` record are
// walked once for an image size (the items that share a record would each walk its OBUs again),
// and every distinct sequence header, of a record or of a payload, is parsed once. A record is
// known by where its bytes lie, which must stay put while the cache lives; records and headers
// are read with the decoder of their first reading.
class Av1HeaderCache {
 public:
  // parse_av1_obus over at most kMaxAv1ConfigObus configOBUs, or what it gave for them and the
  // size before.
  Result<ObuSummary> config_summary(std::span<const std::uint8_t> config_obus, std::uint32_t width,
                                    std::uint32_t height, const Av1Decoder& decoder, const CancelFlag& cancel);
  // parse_av1_obus over at most kMaxAv1Obus OBUs of an image's payload.
  Result<ObuSummary> payload_summary(std::span<const std::uint8_t> payload, std::uint32_t width,
                                     std::uint32_t height, const Av1Decoder& decoder, const CancelFlag& cancel);

 private:
  Av1SequenceHeaders sequence_headers_;
  std::map<std::tuple<const std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t>, Result<ObuSummary>>
      config_walks_;
};

}  // namespace quib
