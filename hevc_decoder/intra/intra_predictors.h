#pragma once

#include <cstddef>
#include <cstdint>

#include "hevc_decoder/intra/intra_references.h"

namespace quib::hevc {

// The intra predictors (H.265 8.4.4.2.4 to 8.4.4.2.6). Each writes N rows of N samples
// at `destination` with the plane's row stride; `max_sample` is the clipping bound.

template <typename Sample>
void predict_intra_planar(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references);

// INTRA_DC; the edge filter applies to luma blocks below 32 × 32.
template <typename Sample>
void predict_intra_dc(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references,
                      bool edge_filter);

// INTRA_ANGULAR2..34; the boundary filters of modes 10 and 26 apply to luma blocks below
// 32 × 32 (c_idx 0).
template <typename Sample>
void predict_intra_angular(Sample* destination, std::size_t stride, const IntraReferences<Sample>& references,
                           unsigned mode, unsigned c_idx, unsigned max_sample);

extern template void predict_intra_planar<std::uint8_t>(std::uint8_t*, std::size_t,
                                                        const IntraReferences<std::uint8_t>&);
extern template void predict_intra_planar<std::uint16_t>(std::uint16_t*, std::size_t,
                                                         const IntraReferences<std::uint16_t>&);
extern template void predict_intra_dc<std::uint8_t>(std::uint8_t*, std::size_t, const IntraReferences<std::uint8_t>&,
                                                    bool);
extern template void predict_intra_dc<std::uint16_t>(std::uint16_t*, std::size_t,
                                                     const IntraReferences<std::uint16_t>&, bool);
extern template void predict_intra_angular<std::uint8_t>(std::uint8_t*, std::size_t,
                                                         const IntraReferences<std::uint8_t>&, unsigned, unsigned,
                                                         unsigned);
extern template void predict_intra_angular<std::uint16_t>(std::uint16_t*, std::size_t,
                                                          const IntraReferences<std::uint16_t>&, unsigned, unsigned,
                                                          unsigned);

}  // namespace quib::hevc
