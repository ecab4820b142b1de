#pragma once

#include <cstdint>

#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/residual/residual_block.h"
#include "hevc_decoder/residual/residual_coding.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/slice_context.h"

namespace quib::hevc {

// Everything the decoding of a slice segment's coding tree units reads and writes: the
// engine and live contexts, the picture's maps, the active parameter sets, the slice's
// values and the block scratch reused by every transform block.
template <typename Sample>
struct CtuContext {
  CabacDecoder& cabac;
  ContextSet& contexts;
  CodingMaps<Sample>& maps;
  const Sps& sps;
  const Pps& pps;
  const SliceContext& slice;
  std::int32_t slice_qp_y;
  ResidualSettings residual;
  ResidualBlock& block;
  // Log2MinCuQpDeltaSize: the side of a quantization group.
  unsigned log2_min_cu_qp_delta_size;
};

}  // namespace quib::hevc
