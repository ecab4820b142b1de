#pragma once

#include <cstdint>

#include "hevc_decoder/filters/sample_adaptive_offset.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/ctb_scan_tables.h"

namespace quib::hevc {

// Deblocking and SAO of one picture, CTB row by CTB row, as close behind the decoding as the
// filters allow while the rows are still in the cache. Intra prediction of a row reads the
// row above unfiltered, so a row is deblocked once the row below it is decoded; SAO reads
// deblocked samples one line into the row below, so a row gets SAO once the row below it is
// deblocked. Whatever is left is filtered when the picture is complete. The result is that
// of deblocking the whole picture and then applying SAO to it.
template <typename Sample>
class LoopFilterBands {
 public:
  // Filters what `decoded_rows` complete CTB rows from the top allow.
  void advance(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan,
               std::uint32_t decoded_rows);
  // Deblocks the rows not deblocked yet; the picture must be decoded.
  void finish_deblocking(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps);
  // Applies SAO to the rows left; the picture must be deblocked.
  void finish_sao(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps, const CtbScanTables& scan);

 private:
  void deblock_row(CodingMaps<Sample>& maps, const Sps& sps, const Pps& pps);

  std::uint32_t deblocked_rows_ = 0;
  std::uint32_t sao_rows_ = 0;
  SaoRows<Sample> sao_;
};

extern template class LoopFilterBands<std::uint8_t>;
extern template class LoopFilterBands<std::uint16_t>;

}  // namespace quib::hevc
