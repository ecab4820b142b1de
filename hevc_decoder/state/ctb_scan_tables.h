#pragma once

#include <cstdint>
#include <vector>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"

namespace quib::hevc {

// The CTB orders of the active parameter sets (H.265 6.5.1): raster to tile scan, its
// inverse, and the tile index of every CTB, indexed by raster address. Tiles are
// numbered row of tiles by row of tiles, left to right.
struct CtbScanTables {
  std::vector<std::uint32_t> CtbAddrRsToTs;
  std::vector<std::uint32_t> CtbAddrTsToRs;
  std::vector<std::uint32_t> TileId;
};

// Fills the PPS's colWidth and rowHeight (in CTBs) for the SPS's picture size; on an
// error nothing is stored.
HevcStatus build_tile_tables(Pps& pps, const Sps& sps);

// The scan tables of a PPS whose tile sizes build_tile_tables has filled.
CtbScanTables build_ctb_scan_tables(const Pps& pps, const Sps& sps);

}  // namespace quib::hevc
