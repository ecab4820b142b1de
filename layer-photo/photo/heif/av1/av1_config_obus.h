#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <tuple>

#include "layer-photo/photo/heif/av1/av1_decoder.h"
#include "layer-photo/photo/heif/av1/av1_obus.h"
#include "layer-core/base/cancel_flag.h"
#include "layer-core/base/result.h"

namespace quib {

// The most OBUs and bytes the configOBUs of an `av1C` record may hold. They hold a sequence
// header and maybe a few metadata OBUs; every image of the record gives them to its decoder,
// which reads each OBU again, so a record of many OBUs or bytes shared by the tiles of a grid
// would cost the decoders their product.
inline constexpr std::uint64_t kMaxAv1ConfigObus = 64;
inline constexpr std::uint64_t kMaxAv1ConfigObuBytes = 1'048'576;

// The walks of the configOBUs of every `av1C` record one decode meets, each made once for an
// image size: the items that share a record would each walk its OBUs again and open a decoder
// for every sequence header among them. A record is known by where its bytes lie, which must
// stay put while the cache lives, and is walked with the decoder of its first walk.
class Av1ConfigObuCache {
 public:
  // parse_av1_obus over at most kMaxAv1ConfigObus configOBUs, or what it gave for them and the
  // size before.
  Result<ObuSummary> summary(std::span<const std::uint8_t> config_obus, std::uint32_t width, std::uint32_t height,
                             const Av1Decoder& decoder, const CancelFlag& cancel);

 private:
  std::map<std::tuple<const std::uint8_t*, std::size_t, std::uint32_t, std::uint32_t>, Result<ObuSummary>> walks_;
};

}  // namespace quib
