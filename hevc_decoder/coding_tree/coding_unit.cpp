/*
 * Decodes one coding unit in syntax order: transquant bypass, the QP state, skip and prediction
 * mode, part_mode for minimum-size intra units and pcm_flag, then the inter path, PCM samples, or
 * intra modes followed by the transform tree. The unit's maps are written as it goes: cu_skip
 * before the prediction is decoded, intra modes block by block, and loop-filter bypass, QP and
 * ct_depth only at the end, for later units, deblocking and QP prediction to read. The part_mode
 * and intra_chroma_pred_mode readers are exported for other coding-unit code.
 */
#include "hevc_decoder/coding_tree/coding_unit.h"

#include <array>

#include "hevc_decoder/coding_tree/inter_coding_unit.h"
#include "hevc_decoder/coding_tree/intra_mode.h"
#include "hevc_decoder/coding_tree/pcm_unit.h"
#include "hevc_decoder/slice/slice_header.h"
#include "hevc_decoder/state/map_fill.h"
#include "hevc_decoder/state/neighbour_availability.h"
#include "hevc_decoder/transform_tree/quantization.h"
#include "hevc_decoder/transform_tree/transform_tree.h"

namespace quib::hevc {
namespace {

// The intra_chroma_pred_mode value meaning the chroma mode follows the luma mode.
constexpr unsigned kChromaFromLuma = 4;
// Value marked in loop_filter_bypass for bypass units and, when pcm_loop_filter_disabled_flag is
// set, for PCM units.
constexpr std::uint8_t kLeaveAlone = 1;

// cu_skip_flag with its context from the left and above coding units (H.265 9.3.4.2.2).
template <typename Sample>
bool decode_cu_skip_flag(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0) {
  const CodingMaps<Sample>& maps = ctu.maps;
  // Skip flags are stored per minimum coding block; each available skipped neighbour adds 1 to
  // ctxInc.
  auto skipped = [&](std::int64_t x, std::int64_t y) {
    return preceding_neighbour_available(maps, x0, y0, x, y) &&
           maps.cu_skip[(std::uint64_t(y) >> maps.min_cb_log2) * maps.min_cb_stride + (std::uint64_t(x) >> maps.min_cb_log2)];
  };
  unsigned increment = (skipped(std::int64_t(x0) - 1, y0) ? 1 : 0) + (skipped(x0, std::int64_t(y0) - 1) ? 1 : 0);
  return ctu.cabac.decode_decision(ctu.contexts[ctx::kCuSkipFlag + increment]) != 0;
}

// prev_intra_luma_pred_flag of every prediction block, then each block's mpm_idx or
// rem_intra_luma_pred_mode and its mode; then the chroma mode. Returns IntraPredModeC.
template <typename Sample>
unsigned decode_intra_modes(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size,
                            bool split) {
  CabacDecoder& cabac = ctu.cabac;
  CodingMaps<Sample>& maps = ctu.maps;
  const unsigned blocks = split ? 4 : 1;
  const unsigned log2_pb = split ? log2_cb_size - 1 : log2_cb_size;
  std::array<bool, 4> from_candidates{};
  // All prev_intra_luma_pred_flag bins precede any mpm_idx or rem_intra_luma_pred_mode, so they
  // are read in a loop of their own.
  for (unsigned i = 0; i < blocks; ++i)
    from_candidates[i] = cabac.decode_decision(ctu.contexts[ctx::kPrevIntraLumaPredFlag]) != 0;
  unsigned first_mode = 0;
  for (unsigned i = 0; i < blocks; ++i) {
    std::uint32_t x_pb = x0 + ((i & 1) << log2_pb);
    std::uint32_t y_pb = y0 + ((i >> 1) << log2_pb);
    // Candidates come from the intra mode map, so each block's mode must be written before the
    // next block's candidates are derived.
    auto candidates = luma_mode_candidates(maps, x_pb, y_pb);
    unsigned mpm_idx = 0;
    unsigned rem = 0;
    if (from_candidates[i]) {
      // Truncated unary: bins 0 give 0, 10 give 1, 11 give 2.
      mpm_idx = cabac.decode_bypass() ? 1 + cabac.decode_bypass() : 0;
    } else {
      rem = cabac.decode_bypass_bits(5);
    }
    unsigned mode = luma_intra_mode(candidates, from_candidates[i], mpm_idx, rem);
    fill_map_square(maps.intra_pred_mode, maps.block_stride, 2, x_pb, y_pb, log2_pb, static_cast<std::uint8_t>(mode));
    // The chroma mode is derived from the first block's luma mode.
    if (i == 0) first_mode = mode;
  }
  return chroma_intra_mode(decode_intra_chroma_pred_mode(cabac, ctu.contexts), first_mode);
}

bool pcm_size_allowed(const Sps& sps, unsigned log2_cb_size) {
  return sps.pcm_enabled_flag && log2_cb_size >= sps.Log2MinIpcmCbSizeY && log2_cb_size <= sps.Log2MaxIpcmCbSizeY;
}

template <typename Sample>
void mark_leave_alone(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size) {
  fill_map_square(maps.loop_filter_bypass, maps.min_cb_stride, maps.min_cb_log2, x0, y0, log2_cb_size, kLeaveAlone);
}

template <typename Sample>
HevcStatus decode_pcm_unit(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size) {
  CodingMaps<Sample>& maps = ctu.maps;
  HEVC_TRY(decode_pcm_samples(ctu, x0, y0, log2_cb_size));
  // A PCM unit counts as DC for its neighbours' mode candidates.
  fill_map_square(maps.intra_pred_mode, maps.block_stride, 2, x0, y0, log2_cb_size, kIntraDc);
  maps.intra_chroma_pred_mode = kIntraDc;
  mark_intra_edges(maps, x0, y0, log2_cb_size);
  if (ctu.sps.pcm_loop_filter_disabled_flag) mark_leave_alone(maps, x0, y0, log2_cb_size);
  return {};
}

}  // namespace

PartMode decode_part_mode(CabacDecoder& cabac, ContextSet& contexts, bool amp_enabled_flag, unsigned min_cb_log2,
                          unsigned log2_cb_size, bool inter) {
  auto bin = [&](unsigned increment) { return cabac.decode_decision(contexts[ctx::kPartMode + increment]) != 0; };
  // A first bin of 1 is 2Nx2N; at the minimum size an intra unit is then NxN with no more bins.
  if (bin(0)) return kPart2Nx2N;
  if (log2_cb_size == min_cb_log2) {
    if (!inter) return kPartNxN;
    if (bin(1)) return kPart2NxN;
    // 8×8 inter units have no NxN, so no third bin is read.
    if (log2_cb_size == 3) return kPartNx2N;
    return bin(2) ? kPartNx2N : kPartNxN;
  }
  // Above the minimum size the second bin picks horizontal or vertical; with AMP, a bin of 1 keeps
  // the symmetric split, else a bypass bin adds 0 or 1 to the first AMP mode of that direction.
  bool horizontal = bin(1);
  if (!amp_enabled_flag) return horizontal ? kPart2NxN : kPartNx2N;
  if (bin(3)) return horizontal ? kPart2NxN : kPartNx2N;
  unsigned position = cabac.decode_bypass();
  return static_cast<PartMode>((horizontal ? kPart2NxnU : kPartnLx2N) + position);
}

unsigned decode_intra_chroma_pred_mode(CabacDecoder& cabac, ContextSet& contexts) {
  if (!cabac.decode_decision(contexts[ctx::kIntraChromaPredMode])) return kChromaFromLuma;
  return cabac.decode_bypass_bits(2);
}

template <typename Sample>
HevcStatus decode_coding_unit(CtuContext<Sample>& ctu, std::uint32_t x0, std::uint32_t y0, unsigned log2_cb_size,
                              unsigned ct_depth) {
  CodingMaps<Sample>& maps = ctu.maps;
  const Sps& sps = ctu.sps;
  const Pps& pps = ctu.pps;
  CabacDecoder& cabac = ctu.cabac;

  // The flag is read only when the PPS enables it.
  const bool bypass =
      pps.transquant_bypass_enabled_flag && cabac.decode_decision(ctu.contexts[ctx::kCuTransquantBypassFlag]);
  // Chroma QP offsets restart at zero for each unit that can code them.
  if (ctu.slice.cu_chroma_qp_offset_enabled_flag && !bypass) {
    maps.qp.IsCuChromaQpOffsetCoded = false;
    maps.qp.CuQpOffsetCb = 0;
    maps.qp.CuQpOffsetCr = 0;
  }
  if (pps.cu_qp_delta_enabled_flag) derive_qp_y(maps, ctu.log2_min_cu_qp_delta_size, ctu.slice_qp_y, x0, y0);

  const bool intra_slice = ctu.slice.slice_type == kSliceI;
  const bool skip = !intra_slice && decode_cu_skip_flag(ctu, x0, y0);
  fill_map_square(maps.cu_skip, maps.min_cb_stride, maps.min_cb_log2, x0, y0, log2_cb_size,
                  static_cast<std::uint8_t>(skip ? 1 : 0));
  // A skipped unit is inter; otherwise pred_mode_flag 1 means intra.
  const bool intra = !skip && (intra_slice || cabac.decode_decision(ctu.contexts[ctx::kPredModeFlag]));
  const PartMode part_mode = intra && log2_cb_size == sps.MinCbLog2SizeY
                                 ? decode_part_mode(cabac, ctu.contexts, sps.amp_enabled_flag, sps.MinCbLog2SizeY,
                                                    log2_cb_size, false)
                                 : kPart2Nx2N;
  // pcm_flag is a terminate bin, read only for 2Nx2N intra units of an allowed PCM size.
  const bool pcm =
      intra && part_mode == kPart2Nx2N && pcm_size_allowed(sps, log2_cb_size) && cabac.decode_terminate();
  if (!intra) {
    HEVC_TRY(decode_inter_coding_unit(ctu, x0, y0, log2_cb_size, ct_depth, skip, bypass));
  } else if (pcm) {
    HEVC_TRY(decode_pcm_unit(ctu, x0, y0, log2_cb_size));
  } else {
    const bool split = part_mode == kPartNxN;
    TransformTreeUnit unit;
    unit.x_cb = x0;
    unit.y_cb = y0;
    // An NxN unit allows one more transform depth.
    unit.max_trafo_depth = sps.max_transform_hierarchy_depth_intra + (split ? 1 : 0);
    unit.intra_split = split;
    unit.cu_transquant_bypass_flag = bypass;
    unit.chroma_mode = decode_intra_modes(ctu, x0, y0, log2_cb_size, split);
    maps.intra_chroma_pred_mode = static_cast<std::uint8_t>(unit.chroma_mode);
    TransformNode root;
    root.x0 = root.x_base = x0;
    root.y0 = root.y_base = y0;
    root.log2_size = log2_cb_size;
    HEVC_TRY(decode_transform_tree(ctu, unit, root));
  }
  if (bypass) mark_leave_alone(maps, x0, y0, log2_cb_size);
  record_qp_y(maps, x0, y0, log2_cb_size);
  // ct_depth is written last, for the split_cu_flag contexts of later units.
  fill_map_square(maps.ct_depth, maps.min_cb_stride, maps.min_cb_log2, x0, y0, log2_cb_size,
                  static_cast<std::uint8_t>(ct_depth));
  return {};
}

template HevcStatus decode_coding_unit<std::uint8_t>(CtuContext<std::uint8_t>&, std::uint32_t, std::uint32_t, unsigned,
                                                     unsigned);
template HevcStatus decode_coding_unit<std::uint16_t>(CtuContext<std::uint16_t>&, std::uint32_t, std::uint32_t,
                                                      unsigned, unsigned);

}  // namespace quib::hevc
