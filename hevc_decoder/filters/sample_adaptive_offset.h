#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/ctb_scan_tables.h"

namespace quib::hevc {

// The number of CTB rows of a picture.
template <typename Sample>
std::uint32_t ctb_rows(const CodingMaps<Sample>& maps) {
  const std::uint32_t ctb = 1u << maps.ctb_log2_size;
  return (maps.height + ctb - 1) / ctb;
}

// Applies sample adaptive offset to a picture one CTB row after another, from the top;
// between rows the caller may go on changing the picture below the last row filtered. A row
// needs its own samples and the first line of the row below deblocked; each component keeps
// the last line of the previous row as it was before that row changed it.
template <typename Sample>
class SaoRows {
 public:
  void filter_row(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan,
                  std::uint32_t ry);

 private:
  std::array<std::vector<Sample>, 3> above_;
  std::vector<Sample> copy_;
};

extern template class SaoRows<std::uint8_t>;
extern template class SaoRows<std::uint16_t>;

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
