#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/cabac/cabac_decoder.h"
#include "hevc_decoder/cabac/context_set.h"
#include "hevc_decoder/filters/loop_filter_bands.h"
#include "hevc_decoder/params/pps.h"
#include "hevc_decoder/params/sps.h"
#include "hevc_decoder/picture/cancel_predicate.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/ctb_scan_tables.h"
#include "hevc_decoder/state/slice_context.h"

namespace quib::hevc {

inline constexpr std::string_view kMissingEntryPoint = "slice missing entry_point_offset for substream";
inline constexpr std::string_view kMissingWppState = "WPP row start without a saved context state";
inline constexpr std::string_view kDecodeCancelled = "HEVC decode cancelled";

// What the walk over one slice segment's coding tree units reads.
struct SegmentWalk {
  const Sps& sps;
  const Pps& pps;
  const CtbScanTables& scan;
  const SliceHeader& header;  // with the fields a dependent segment inherits filled in
  const SliceContext& slice;
  std::span<const std::uint32_t> emulation_prevention_positions;
  std::size_t escaped_origin;  // where the slice data starts in the escaped payload
  std::uint32_t slice_addr_rs;  // SliceAddrRs
  CancelPredicate cancel;
};

// The entropy decoding state of a slice segment as its walk leaves it.
struct SegmentState {
  CabacDecoder cabac;
  ContextSet contexts{};
  std::optional<ContextSet> wpp_contexts;  // after the second CTB of the last row started
  std::uint32_t next_address = 0;          // tile-scan address after the last decoded CTU
};

// Whether the CTB at raster address `rs` starts a tile.
bool starts_tile(const CtbScanTables& scan, std::uint32_t rs);

// Whether the CTB at raster address `rs` starts a CTB row of its tile.
bool starts_tile_row(const CtbScanTables& scan, std::uint32_t width_in_ctbs, std::uint32_t rs);

// Whether a CTB row that starts at `rs` synchronises its contexts with the CTB above and
// to the right (H.265 9.3.1): that CTB must lie in the picture, the same slice and tile.
template <typename Sample>
bool wpp_sync_available(const CodingMaps<Sample>& maps, std::uint32_t rs, std::uint32_t slice_addr_rs);

// Decodes the CTUs of one slice segment in tile scan from state.next_address, restarting
// the engine at every substream (tile and, with wavefronts, CTB row) through the entry
// points and taking its contexts as H.265 9.3.1 says, until end_of_slice_segment_flag or
// the picture's last CTU. Without tiles, CTB rows complete in raster order and the loop
// filters follow each completed row.
template <typename Sample>
HevcStatus walk_segment_ctus(CodingMaps<Sample>& maps, LoopFilterBands<Sample>& filters, const SegmentWalk& walk,
                             SegmentState& state);

extern template bool wpp_sync_available<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t);
extern template bool wpp_sync_available<std::uint16_t>(const CodingMaps<std::uint16_t>&, std::uint32_t,
                                                       std::uint32_t);
extern template HevcStatus walk_segment_ctus<std::uint8_t>(CodingMaps<std::uint8_t>&, LoopFilterBands<std::uint8_t>&,
                                                           const SegmentWalk&, SegmentState&);
extern template HevcStatus walk_segment_ctus<std::uint16_t>(CodingMaps<std::uint16_t>&,
                                                            LoopFilterBands<std::uint16_t>&, const SegmentWalk&,
                                                            SegmentState&);

}  // namespace quib::hevc
