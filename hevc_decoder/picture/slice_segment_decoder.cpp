/*
 * Decodes slice segments one at a time into pictures, keeping all progress in DecoderState between
 * calls. A picture's first segment derives its POC, marks references for P and B slices and
 * allocates coding maps with 8- or 16-bit samples chosen by luma bit depth. Each segment then
 * picks its starting CABAC contexts and walks its CTUs, saving contexts for the next segment. When
 * ctus_decoded reaches the picture's CTB count, finish_picture re-marks the buffer, deblocks,
 * applies SAO, moves the planes into a DecodedPicture in the dpb and returns the cropped output.
 * Segments must arrive first segment first, one picture at a time.
 */
#include "hevc_decoder/picture/slice_segment_decoder.h"

#include <utility>

#include "hevc_decoder/filters/loop_filter_bands.h"
#include "hevc_decoder/picture/ctu_walk.h"
#include "hevc_decoder/picture/output_picture.h"
#include "hevc_decoder/picture/ref_pic_lists.h"
#include "hevc_decoder/slice/entry_points.h"

namespace quib::hevc {
namespace {

using SegmentResult = HevcResult<std::optional<OutputPicture>>;

// PicOrderCntVal of a picture's first slice segment (H.265 8.3.1) from prev_poc_tid0. A
// BLA picture and an IRAP picture that starts the decoding begin the count afresh.
std::int32_t picture_order_count(std::int32_t prev_poc_tid0, bool first_picture, const SliceHeader& header,
                                 const Sps& sps) {
  // IDR pictures take POC 0 whatever their slice_pic_order_cnt_lsb says.
  if (is_idr(header.unit_type)) return 0;
  const std::int64_t max_lsb = std::int64_t(1) << sps.log2_max_pic_order_cnt_lsb;
  // The double modulo keeps the LSB in [0, max_lsb) for negative anchors: with max_lsb 16 and
  // prev_poc_tid0 -3, -3 % 16 is -3, plus 16 is 13, so prev_lsb is 13 and prev_msb is -16.
  const std::int64_t prev_lsb = ((prev_poc_tid0 % max_lsb) + max_lsb) % max_lsb;
  const std::int64_t prev_msb = prev_poc_tid0 - prev_lsb;
  const std::int64_t lsb = header.slice_pic_order_cnt_lsb;
  std::int64_t msb = prev_msb;
  // Forward wrap: max_lsb 16, prev_poc_tid0 14 and lsb 1 give a gap of 13, at least 8, so msb
  // becomes 16 and the POC 17.
  if (lsb < prev_lsb && prev_lsb - lsb >= max_lsb / 2) msb = prev_msb + max_lsb;
  // Backward wrap: prev_poc_tid0 1 and lsb 15 give a gap of 14, above 8, so msb becomes -16 and
  // the POC -1.
  if (lsb > prev_lsb && lsb - prev_lsb > max_lsb / 2) msb = prev_msb - max_lsb;
  if (is_bla(header.unit_type) || (first_picture && is_irap(header.unit_type))) msb = 0;
  return static_cast<std::int32_t>(msb + lsb);
}

// Sub-layer non-reference pictures and leading pictures never anchor the next POC.
bool anchors_poc(NalUnitType type) {
  // RADL_R and RASL_R return false along with the _N types, so only the remaining types update
  // prev_poc_tid0.
  switch (type) {
    case NalUnitType::TrailN:
    case NalUnitType::TsaN:
    case NalUnitType::StsaN:
    case NalUnitType::RadlN:
    case NalUnitType::RadlR:
    case NalUnitType::RaslN:
    case NalUnitType::RaslR:
      return false;
    default:
      return true;
  }
}

// std::get throws if the picture holds maps of the other sample type, so callers take Sample from
// a visit of the same variant.
template <typename Sample>
CodingMaps<Sample>& maps_of(CurrentPicture& picture) {
  return std::get<CodingMaps<Sample>>(picture.maps);
}

HevcStatus check_quantization_group_size(const Sps& sps, const Pps& pps) {
  // With 64 × 64 CTBs (log2 6) and 8 × 8 minimum coding blocks (log2 3), a depth above 3 is
  // rejected.
  if (pps.diff_cu_qp_delta_depth > std::uint32_t(sps.CtbLog2SizeY - sps.MinCbLog2SizeY))
    return hevc_fail("diff_cu_qp_delta_depth out of range");
  return {};
}

SliceContext slice_context(const DecoderState& decoder, const SliceHeader& header, const Pps& pps) {
  SliceContext slice;
  // The POC lists and the picture lists are kept side by side; both come from the same decoder
  // lists.
  slice.ref_pocs_l0 = ref_list_pocs(decoder.ref_pic_list0);
  slice.ref_pocs_l1 = ref_list_pocs(decoder.ref_pic_list1);
  slice.ref_pics_l0 = decoder.ref_pic_list0;
  slice.ref_pics_l1 = decoder.ref_pic_list1;
  const PictureList& collocated_list = header.collocated_from_l0_flag ? decoder.ref_pic_list0 : decoder.ref_pic_list1;
  // collocated stays unset when temporal MVP is off or the index lies past the chosen list's end.
  if (header.slice_temporal_mvp_enabled_flag && header.collocated_ref_idx < collocated_list.size())
    slice.collocated = collocated_list[header.collocated_ref_idx];
  slice.max_num_merge_cand = header.MaxNumMergeCand;
  slice.num_ref_idx_l0_active = header.num_ref_idx_l0_active_minus1 + 1;
  slice.num_ref_idx_l1_active = header.slice_type == kSliceB ? header.num_ref_idx_l1_active_minus1 + 1 : 0;
  slice.poc = header.PicOrderCntVal;
  slice.slice_cb_qp_offset = header.slice_cb_qp_offset;
  slice.slice_cr_qp_offset = header.slice_cr_qp_offset;
  slice.pred_weights = header.pred_weights;
  slice.mvd_l1_zero_flag = header.mvd_l1_zero_flag;
  slice.slice_temporal_mvp_enabled_flag = header.slice_temporal_mvp_enabled_flag;
  slice.collocated_from_l0_flag = header.collocated_from_l0_flag;
  slice.cu_chroma_qp_offset_enabled_flag = header.cu_chroma_qp_offset_enabled_flag;
  slice.weighted_pred = (header.slice_type == kSliceP && pps.weighted_pred_flag) ||
                        (header.slice_type == kSliceB && pps.weighted_bipred_flag);
  slice.slice_type = header.slice_type;
  // A signalled value of 0 gives a merge level of 2.
  slice.log2_par_mrg_level = pps.log2_parallel_merge_level_minus2 + 2;
  return slice;
}

// The reference picture set of a P or B picture's first slice marks the buffer.
void mark_references(DecoderState& decoder, const SliceHeader& header, const Sps& sps) {
  // current_rps is stored because build_reference_lists reads it afterwards, so marking must
  // precede list construction.
  decoder.current_rps = derive_rps(header, sps.st_ref_pic_sets, sps.log2_max_pic_order_cnt_lsb);
  mark_dpb(decoder.current_rps, decoder.dpb, sps.log2_max_pic_order_cnt_lsb);
}

HevcStatus build_reference_lists(DecoderState& decoder, const SliceHeader& header, const Sps& sps) {
  // A failure returns before either decoder list is replaced.
  RefPicLists lists =
      HEVC_TRY(setup_ref_lists(decoder.current_rps, decoder.dpb, header, sps.log2_max_pic_order_cnt_lsb));
  decoder.ref_pic_list0 = std::move(lists.list0);
  decoder.ref_pic_list1 = std::move(lists.list1);
  return {};
}

// A segment's header as the picture keeps it: without its entry points, which serve that
// segment's walk alone (a dependent segment has its own), so that no later segment copies them.
SliceHeader kept_header(const SliceHeader& header) {
  SliceHeader kept = header;
  kept.entry_point_offsets = std::vector<std::uint32_t>();
  return kept;
}

template <typename Sample>
void start_picture(DecoderState& decoder, const SliceHeader& header, const Sps& sps) {
  CodingMaps<Sample> maps = allocate_coding_maps<Sample>(sps);
  // ctb_scan must already exist; decode_slice_segment builds it before any picture starts.
  maps.tile_id = decoder.ctb_scan->TileId;
  maps.qp.qp_y_current = header.SliceQpY;
  maps.qp.qp_y_prev = header.SliceQpY;
  const SliceHeader kept = kept_header(header);
  // The kept header serves both as the latest segment header and as the independent header.
  decoder.current_picture = CurrentPicture{std::move(maps), kept, kept, LoopFilterBands<Sample>()};
  // Clearing saved contexts stops a dependent segment from inheriting CABAC state from the
  // previous picture.
  decoder.saved_contexts.reset();
  decoder.saved_wpp_contexts.reset();
  decoder.ctus_decoded = 0;
  decoder.pic_size_in_ctbs = pic_size_in_ctbs(sps);
}

HevcStatus start_or_continue_picture(DecoderState& decoder, const SliceHeader& header, const Sps& sps) {
  // Non-first segments only check that a picture is open and that the CTB count is unchanged.
  if (!header.first_slice_segment_in_pic_flag) {
    if (!decoder.current_picture) return hevc_fail("non-first slice segment without an active picture");
    if (decoder.pic_size_in_ctbs != pic_size_in_ctbs(sps)) return hevc_fail("slice SPS dimensions changed within picture");
    return {};
  }
  // A new picture cannot start while the previous one still awaits CTUs.
  if (decoder.current_picture)
    return hevc_fail("new first slice segment arrived while previous picture was incomplete");
  decoder.ref_pic_list0.clear();
  decoder.ref_pic_list1.clear();
  // Intra pictures mark no references here; finish_picture marks the buffer for every picture.
  if (header.slice_type != kSliceI) mark_references(decoder, header, sps);
  // The sample type follows luma bit depth alone: 8 bits or fewer use 8-bit samples, deeper ones
  // 16-bit.
  if (sps.BitDepthY <= 8) {
    start_picture<std::uint8_t>(decoder, header, sps);
  } else {
    start_picture<std::uint16_t>(decoder, header, sps);
  }
  return {};
}

// The contexts a segment starts from (H.265 9.3.1): fresh for an independent segment and
// at a tile's first CTB; at a wavefront row start the state after the CTB above and to
// the right when that CTB is available, else fresh; otherwise, for a dependent segment,
// the state at the end of the previous segment.
template <typename Sample>
HevcResult<ContextSet> segment_contexts(const DecoderState& decoder, const CodingMaps<Sample>& maps,
                                        const SliceHeader& header, const Pps& pps, std::uint32_t slice_addr_rs) {
  // Fresh contexts are built every time, even when a saved state is returned instead.
  const ContextSet fresh = init_contexts(header.SliceQpY, header.slice_type, header.cabac_init_flag);
  if (!header.dependent_slice_segment_flag) return fresh;
  const CtbScanTables& scan = *decoder.ctb_scan;
  const std::uint32_t rs = header.slice_segment_address;
  if (pps.tiles_enabled_flag && starts_tile(scan, rs)) return fresh;
  if (pps.entropy_coding_sync_enabled_flag && starts_tile_row(scan, static_cast<std::uint32_t>(maps.width_in_ctbs), rs)) {
    // When the CTB above and to the right is unavailable, the row restarts from fresh contexts
    // rather than the saved WPP state.
    if (!wpp_sync_available(maps, rs, slice_addr_rs)) return fresh;
    if (!decoder.saved_wpp_contexts)
      return hevc_fail("dependent WPP slice at row start without a saved WPP context state");
    return *decoder.saved_wpp_contexts;
  }
  // Dependent segments that are not at a tile or row start continue from the previous segment's
  // end state.
  if (!decoder.saved_contexts) return hevc_fail("dependent slice segment without a saved CABAC state");
  return *decoder.saved_contexts;
}

template <typename Sample>
HevcStatus decode_segment_data(DecoderState& decoder, const NalUnit& nal, const SliceHeader& header,
                               CancelPredicate cancel) {
  const Sps& sps = *decoder.sps;
  const Pps& pps = *decoder.pps;
  CurrentPicture& picture = *decoder.current_picture;
  CodingMaps<Sample>& maps = maps_of<Sample>(picture);
  const bool dependent = header.dependent_slice_segment_flag;
  // A dependent segment belongs to the slice of the last independent segment, whose address it
  // takes.
  const std::uint32_t slice_addr_rs =
      dependent ? picture.independent_header.slice_segment_address : header.slice_segment_address;

  SegmentState state;
  state.contexts = HEVC_TRY(segment_contexts(decoder, maps, header, pps, slice_addr_rs));
  // Slice data begins at this byte of the unescaped payload.
  const std::size_t data_start = header.header_size_bits / 8;
  state.cabac = HEVC_TRY(start_cabac(nal.payload(), data_start));
  // A dependent segment inherits the WPP state the previous segment saved.
  if (dependent) state.wpp_contexts = decoder.saved_wpp_contexts;
  // CTUs are walked in tile-scan order, so the raster start address is converted.
  state.next_address = decoder.ctb_scan->CtbAddrRsToTs[header.slice_segment_address];
  // Only independent segments reset the previous QP and restart the current QP at the slice QP.
  maps.qp.qp_prev_reset = !dependent;
  if (!dependent) maps.qp.qp_y_current = header.SliceQpY;

  const SliceContext slice = slice_context(decoder, header, pps);
  const SegmentWalk walk{sps,
                         pps,
                         *decoder.ctb_scan,
                         header,
                         slice,
                         nal.emulation_prevention_positions,
                         escaped_position(nal.emulation_prevention_positions, data_start),
                         slice_addr_rs,
                         cancel};
  HEVC_TRY(walk_segment_ctus(maps, std::get<LoopFilterBands<Sample>>(picture.filters), walk, state));

  // next_address is the tile-scan address after the last decoded CTU, so it equals the number of
  // CTUs decoded when segments cover the picture contiguously.
  decoder.ctus_decoded = state.next_address;
  decoder.saved_contexts = state.contexts;
  decoder.saved_wpp_contexts = state.wpp_contexts;
  // The kept header is what finish_picture and later dependent segments read.
  picture.slice_header = kept_header(header);
  if (!dependent) picture.independent_header = picture.slice_header;
  return {};
}

template <typename Sample>
OutputPicture complete_picture(DecoderState& decoder, CodingMaps<Sample>& maps, const SliceHeader& last_header) {
  const Sps& sps = *decoder.sps;
  CroppedSize size = cropped_size(sps);
  // The POC comes from the last segment header, which carries the picture's POC.
  OutputPicture output = build_output_picture(maps, size.width, size.height, sps.conf_win_left_offset,
                                              sps.conf_win_top_offset, last_header.PicOrderCntVal, sps.BitDepthY);
  auto picture = std::make_shared<DecodedPicture>();
  picture->y = std::move(maps.y_plane);
  picture->cb = std::move(maps.cb_plane);
  picture->cr = std::move(maps.cr_plane);
  picture->motion = std::move(maps.motion);
  picture->ref_poc_list0 = ref_list_pocs(decoder.ref_pic_list0);
  picture->ref_poc_list1 = ref_list_pocs(decoder.ref_pic_list1);
  picture->motion_stride = maps.block_stride;
  picture->width = maps.width;
  picture->height = maps.height;
  picture->poc = last_header.PicOrderCntVal;
  picture->block_log2 = maps.block_log2;
  picture->ctb_log2_size = maps.ctb_log2_size;
  // The picture enters the buffer before cleaning, so clean_dpb sees it with the rest.
  decoder.dpb.push_back(std::move(picture));
  clean_dpb(decoder.dpb);
  return output;
}

// The reference picture set of the finished picture marks the buffer; the POC anchor
// moves on; the picture joins the buffer and is returned.
SegmentResult finish_picture(DecoderState& decoder, CancelPredicate cancel) {
  // Cancelling here leaves current_picture open.
  if (cancel()) return hevc_fail(kDecodeCancelled);
  CurrentPicture picture = std::move(*decoder.current_picture);
  // Resetting before any later failure means the next first segment can start a picture even if
  // finishing fails.
  decoder.current_picture.reset();
  const Sps& sps = *decoder.sps;
  const SliceHeader& last = picture.slice_header;
  mark_references(decoder, last, sps);
  decoder.ref_pic_list0.clear();
  decoder.ref_pic_list1.clear();
  // Lists are rebuilt from the last header so complete_picture stores its POCs with the picture.
  if (last.slice_type != kSliceI) HEVC_TRY(build_reference_lists(decoder, last, sps));
  // Only temporal layer 0 pictures whose type anchors POC become the next POC anchor.
  if (last.temporal_id == 0 && anchors_poc(last.unit_type)) decoder.prev_poc_tid0 = last.PicOrderCntVal;
  return std::visit(
      [&](auto& maps) -> SegmentResult {
        using Sample = typename std::remove_reference_t<decltype(maps)>::sample_type;
        auto& filters = std::get<LoopFilterBands<Sample>>(picture.filters);
        // Deblocking runs over the whole picture before SAO, with a cancel check between stages.
        filters.finish_deblocking(maps, sps, *decoder.pps);
        if (cancel()) return hevc_fail(kDecodeCancelled);
        filters.finish_sao(maps, sps, *decoder.pps, *decoder.ctb_scan);
        if (cancel()) return hevc_fail(kDecodeCancelled);
        return complete_picture(decoder, maps, last);
      },
      picture.maps);
}

}  // namespace

SegmentResult decode_slice_segment(DecoderState& decoder, const NalUnit& nal, NalUnitType unit_type,
                                   std::uint8_t nal_unit_type, CancelPredicate cancel) {
  if (!decoder.sps) return hevc_fail("slice without active SPS");
  if (!decoder.pps) return hevc_fail("slice without active PPS");
  const Sps& sps = *decoder.sps;
  Pps& pps = *decoder.pps;
  // An empty colWidth marks a PPS whose tile tables are still unbuilt.
  if (pps.colWidth.empty()) HEVC_TRY(build_tile_tables(pps, sps));
  // Scan tables are built only when absent.
  if (!decoder.ctb_scan) decoder.ctb_scan = build_ctb_scan_tables(pps, sps);
  SliceHeader header = HEVC_TRY(parse_slice_header(nal.payload(), unit_type, nal_unit_type, sps, pps));
  header.temporal_id = nal.temporal_id;
  // Still-image mode rejects any P or B slice.
  if (decoder.config.require_still && header.slice_type != kSliceI)
    return hevc_unsupported("HEIF requires an intra-coded still picture");
  if (header.dependent_slice_segment_flag) {
    if (!decoder.current_picture) return hevc_fail("dependent slice segment without an active picture");
    // A dependent segment takes the fields it omits from the picture's independent header, POC
    // included.
    header = inherit_independent_fields(header, decoder.current_picture->independent_header);
  }
  HEVC_TRY(check_quantization_group_size(sps, pps));
  if (header.first_slice_segment_in_pic_flag) {
    // Every completed picture stays in the buffer until a later one's reference set drops
    // it: an empty buffer means no picture has been decoded yet.
    header.PicOrderCntVal = picture_order_count(decoder.prev_poc_tid0, decoder.dpb.empty(), header, sps);
  } else if (decoder.current_picture && !header.dependent_slice_segment_flag) {
    // Later independent segments reuse the POC computed at the picture's first segment.
    header.PicOrderCntVal = decoder.current_picture->independent_header.PicOrderCntVal;
  }

  HEVC_TRY(start_or_continue_picture(decoder, header, sps));
  // Each independent P or B segment rebuilds the lists; dependent segments keep those of their
  // slice.
  if (header.slice_type != kSliceI && !header.dependent_slice_segment_flag)
    HEVC_TRY(build_reference_lists(decoder, header, sps));
  HEVC_TRY(std::visit(
      [&](auto& maps) -> HevcStatus {
        using Sample = typename std::remove_reference_t<decltype(maps)>::sample_type;
        return decode_segment_data<Sample>(decoder, nal, header, cancel);
      },
      decoder.current_picture->maps));
  // An empty optional means the picture still awaits segments.
  if (decoder.ctus_decoded < decoder.pic_size_in_ctbs) return std::nullopt;
  return finish_picture(decoder, cancel);
}

}  // namespace quib::hevc
