/*
 * Decodes the coding tree units of one slice segment in tile-scan order. For each CTB it records
 * the slice address, the loop-filter-across-slices flag and the deblocking settings, parses SAO
 * and decodes the coding tree. After the segment's first CTU, each tile start, or each tile row
 * start when wavefronts are enabled, calls start_substream. That function restarts the CABAC
 * engine at the next entry point and takes either the saved wavefront contexts or fresh ones.
 * SegmentState carries the engine, the contexts, the wavefront snapshot and the next address out
 * of the walk, so a later segment can continue from them. Without tiles, each finished picture row
 * advances the loop filters.
 */
#include "hevc_decoder/picture/ctu_walk.h"

#include "hevc_decoder/coding_tree/coding_quadtree.h"
#include "hevc_decoder/filters/sao_syntax.h"
#include "hevc_decoder/slice/entry_points.h"
#include "hevc_decoder/state/ctu_context.h"
#include "hevc_decoder/state/neighbour_availability.h"

namespace quib::hevc {
namespace {

// Whether the CTB at `rs` is the second of a CTB row in its tile: the wavefront state is
// stored after it.
bool stores_wavefront_state(const CtbScanTables& scan, std::uint32_t width_in_ctbs, std::uint32_t rs) {
  // x is the column in the picture. Example: width 10, rs 21 gives x 1; TileId[20] equals
  // TileId[21], so the result is true.
  std::uint32_t x = rs % width_in_ctbs;
  if (x == 0 || scan.TileId[rs - 1] != scan.TileId[rs]) return false;
  // Short-circuiting keeps rs - 2 in range: it is read only when x is at least 2, so it stays in
  // the same row. Example: a tile column starts at picture column 4 and rs is at column 5; rs - 1
  // is in the same tile and rs - 2 is not, so this CTB is the tile row's second.
  return x == 1 || scan.TileId[rs - 2] != scan.TileId[rs];
}

// Restarts the engine at the next substream's entry point and takes its contexts: the
// wavefront state when the row synchronises, else fresh ones.
template <typename Sample>
HevcStatus start_substream(CodingMaps<Sample>& maps, const SegmentWalk& walk, SegmentState& state,
                           unsigned substream, std::uint32_t rs, bool tile_start) {
  const auto& offsets = walk.header.entry_point_offsets;
  // Substreams are numbered from 1 at the first restart, so entry substream - 1 is read. With 3
  // offsets, substream 4 fails here instead of indexing past the end.
  if (substream > offsets.size()) return hevc_fail(kMissingEntryPoint);
  std::size_t escaped = walk.escaped_origin + offsets[substream - 1];
  // The offset is added to the escaped start of slice data and converted through the emulation
  // prevention positions before the engine restarts there.
  HEVC_TRY(reinit_cabac(state.cabac, unescaped_position(walk.emulation_prevention_positions, escaped)));
  // A tile start never synchronises. A wavefront row whose above-right CTB is usable takes the
  // saved snapshot; otherwise contexts are initialised from SliceQpY, the slice type and
  // cabac_init_flag.
  if (!tile_start && wpp_sync_available(maps, rs, walk.slice_addr_rs)) {
    // The snapshot exists only once a row's second CTB has been decoded with wavefronts on.
    // Synchronisation without one is an error, not a silent fresh start.
    if (!state.wpp_contexts) return hevc_fail(kMissingWppState);
    state.contexts = *state.wpp_contexts;
  } else {
    state.contexts = init_contexts(walk.header.SliceQpY, walk.header.slice_type, walk.header.cabac_init_flag);
  }
  maps.qp.qp_prev_reset = true;
  return {};
}

}  // namespace

// Example: ts 0 is always a tile start. Otherwise the tile-scan predecessor is looked up in raster
// order and its tile compared.
bool starts_tile(const CtbScanTables& scan, std::uint32_t rs) {
  std::uint32_t ts = scan.CtbAddrRsToTs[rs];
  return ts == 0 || scan.TileId[scan.CtbAddrTsToRs[ts - 1]] != scan.TileId[rs];
}

// True in the picture's first column, or when the left neighbour lies in another tile.
bool starts_tile_row(const CtbScanTables& scan, std::uint32_t width_in_ctbs, std::uint32_t rs) {
  return rs % width_in_ctbs == 0 || scan.TileId[rs - 1] != scan.TileId[rs];
}

template <typename Sample>
bool wpp_sync_available(const CodingMaps<Sample>& maps, std::uint32_t rs, std::uint32_t slice_addr_rs) {
  const std::uint64_t width = maps.width_in_ctbs;
  // Row 0 has no row above, and the last column has no CTB above and to the right. Example: width
  // 10, rs 19 gives 9 + 1 >= 10, so false. rs 20 uses above_right 11.
  if (rs < width || rs % width + 1 >= width) return false;
  std::uint64_t above_right = rs - width + 1;
  // slice_addr is written as each CTB is decoded, so a match means the above-right CTB is already
  // part of this slice, though possibly of an earlier segment.
  return maps.slice_addr[above_right] == slice_addr_rs && maps.tile_id[above_right] == maps.tile_id[rs];
}

template <typename Sample>
HevcStatus walk_segment_ctus(CodingMaps<Sample>& maps, LoopFilterBands<Sample>& filters, const SegmentWalk& walk,
                             SegmentState& state) {
  const Sps& sps = walk.sps;
  const Pps& pps = walk.pps;
  const SliceHeader& header = walk.header;
  const std::uint32_t width = pic_width_in_ctbs(sps);
  const std::uint32_t total = pic_size_in_ctbs(sps);
  const CtbDeblocking deblocking{header.slice_deblocking_filter_disabled_flag, header.slice_beta_offset_div2,
                                 header.slice_tc_offset_div2};
  ResidualBlock block;
  // The context holds state.cabac and state.contexts by reference, so a substream restart that
  // reassigns them is seen by the next decode_ctu.
  CtuContext<Sample> ctu{state.cabac,
                         state.contexts,
                         maps,
                         sps,
                         pps,
                         walk.slice,
                         header.SliceQpY,
                         residual_settings(sps, pps),
                         block,
                         static_cast<unsigned>(sps.CtbLog2SizeY - pps.diff_cu_qp_delta_depth)};

  unsigned substream = 0;
  // The segment's first CTU never restarts a substream; its engine and contexts come in through
  // state.
  const std::uint32_t first_address = state.next_address;
  for (std::uint32_t address = first_address; address < total;) {
    // Cancellation is polled once per CTU, before any of its syntax is read.
    if (walk.cancel()) return hevc_fail(kDecodeCancelled);
    const std::uint32_t rs = walk.scan.CtbAddrTsToRs[address];
    if (address != first_address) {
      bool tile_start = pps.tiles_enabled_flag && starts_tile(walk.scan, rs);
      bool row_start = pps.entropy_coding_sync_enabled_flag && starts_tile_row(walk.scan, width, rs);
      // The pre-increment makes the first restart use offsets[0]. When a CTB starts both a tile
      // and a row, tile_start wins and the contexts are fresh.
      if (tile_start || row_start) HEVC_TRY(start_substream(maps, walk, state, ++substream, rs, tile_start));
    }
    // Written before decoding so that wpp_sync_available and later CTBs see this CTB's slice.
    maps.slice_addr[rs] = walk.slice_addr_rs;
    maps.loop_filter_across_slices[rs] = header.slice_loop_filter_across_slices_enabled_flag ? 1 : 0;
    maps.deblocking[rs] = deblocking;
    parse_sao(state.cabac, state.contexts, maps, sps, header, rs % width, rs / width);
    // Example: rs 23, width 10 and CtbLog2SizeY 6 give the position (192, 128). A false result
    // ends the loop once the bookkeeping below is done.
    bool more = HEVC_TRY(decode_ctu(ctu, (rs % width) << sps.CtbLog2SizeY, (rs / width) << sps.CtbLog2SizeY));
    ++address;
    // The snapshot is taken after the tile row's second CTB, and the next row start copies it.
    if (pps.entropy_coding_sync_enabled_flag && stores_wavefront_state(walk.scan, width, rs))
      state.wpp_contexts = state.contexts;
    // Only without tiles does tile scan equal raster scan, so a last-column CTB finishes a picture
    // row. Example: rs 29 with width 10 passes 3 completed rows.
    if (!pps.tiles_enabled_flag && rs % width == width - 1) filters.advance(maps, sps, pps, walk.scan, rs / width + 1);
    // Updated on every iteration, so an error or cancel in a later CTU leaves it just past the
    // last CTU that was fully decoded.
    state.next_address = address;
    if (!more) break;
  }
  return {};
}

// Explicit instantiations for 8-bit and 16-bit samples, matching the extern declarations.
template bool wpp_sync_available<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t);
template bool wpp_sync_available<std::uint16_t>(const CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t);
template HevcStatus walk_segment_ctus<std::uint8_t>(CodingMaps<std::uint8_t>&, LoopFilterBands<std::uint8_t>&,
                                                    const SegmentWalk&, SegmentState&);
template HevcStatus walk_segment_ctus<std::uint16_t>(CodingMaps<std::uint16_t>&, LoopFilterBands<std::uint16_t>&,
                                                     const SegmentWalk&, SegmentState&);

}  // namespace quib::hevc
