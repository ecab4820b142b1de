#pragma once

#include <cstdint>

#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/picture/coding_maps.h"
#include "hevc_decoder/picture/ctb_scan_tables.h"

namespace quib::hevc {

// Applies each CTB's sample adaptive offset to the deblocked picture in place, one CTB
// row at a time: every value is computed from deblocked samples, which a band buffer
// (the band, the line above it and the line below it) keeps. A neighbour outside the
// picture, across a tile boundary the picture does not filter across, or in another
// slice when the later-decoded of the two slices does not filter across slices gives
// no edge offset; samples the loop filters must leave alone keep their value.
template <typename Sample>
void sao_filter_picture(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan);

extern template void sao_filter_picture<std::uint8_t>(CodingMaps<std::uint8_t>&, const Sps&, const Pps&,
                                                      const CtbScanTables&);
extern template void sao_filter_picture<std::uint16_t>(CodingMaps<std::uint16_t>&, const Sps&, const Pps&,
                                                       const CtbScanTables&);

}  // namespace quib::hevc
