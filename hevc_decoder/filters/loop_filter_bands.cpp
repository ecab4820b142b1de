/*
 * Tracks how far a picture's deblocking and SAO have got, in CTB rows, and runs each filter on
 * whole rows as far as the decoded rows allow; the finish calls complete the rest.
 */
#include "hevc_decoder/filters/loop_filter_bands.h"

#include <algorithm>

#include "hevc_decoder/filters/deblocking.h"

namespace quib::hevc {

template <typename Sample>
void LoopFilterBands<Sample>::deblock_row(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps) {
  // Row 2 with 64-sample CTBs covers luma rows 128..191, with the end capped at the picture
  // height.
  const std::uint32_t y0 = deblocked_rows_ << maps.ctb_log2_size;
  deblock_band(maps, sps, pps, y0, std::min(y0 + (1u << maps.ctb_log2_size), maps.height));
  ++deblocked_rows_;
}

// With 3 rows decoded, rows 0 and 1 are deblocked and SAO reaches row 0, each filter trailing its
// input by one row.
template <typename Sample>
void LoopFilterBands<Sample>::advance(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps,
                                      const CtbScanTables& scan, std::uint32_t decoded_rows) {
  while (deblocked_rows_ + 1 < decoded_rows) deblock_row(maps, sps, pps);
  while (sao_rows_ + 1 < deblocked_rows_) sao_.filter_row(maps, sps, pps, scan, sao_rows_++);
}

template <typename Sample>
void LoopFilterBands<Sample>::finish_deblocking(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps) {
  while (deblocked_rows_ < ctb_rows(maps)) deblock_row(maps, sps, pps);
}

template <typename Sample>
void LoopFilterBands<Sample>::finish_sao(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps,
                                         const CtbScanTables& scan) {
  while (sao_rows_ < ctb_rows(maps)) sao_.filter_row(maps, sps, pps, scan, sao_rows_++);
}

template class LoopFilterBands<std::uint8_t>;
template class LoopFilterBands<std::uint16_t>;

}  // namespace quib::hevc
