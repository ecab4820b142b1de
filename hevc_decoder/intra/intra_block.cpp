/*
 * Runs intra prediction of a luma block, or of both chroma blocks, in place.
 * intra_neighbour_availability decides which of the five neighbouring reference segments may be
 * read. It uses the CTB position, the CTB usability test, z-scan order within the CTB and, under
 * constrained intra prediction, the motion field. predict_block then builds the reference samples,
 * filters them for the mode and dispatches to the planar, DC or angular predictor. Chroma
 * availability is computed once on the luma grid and shared by Cb and Cr, whose planes are
 * addressed at half the luma position.
 */
#include "hevc_decoder/intra/intra_block.h"

#include <algorithm>

#include "hevc_decoder/intra/intra_predictors.h"
#include "hevc_decoder/state/neighbour_availability.h"
#include "hevc_decoder/tables/intra_tables.h"

namespace quib::hevc {
namespace {

template <typename Sample>
unsigned max_sample(const CodingMaps<Sample>& maps) {
  // Largest sample value, e.g. 255 at bit depth 8 or 1023 at 10; the angular boundary filters clip
  // to it.
  return (1u << maps.bit_depth) - 1;
}

// Whether any 4 × 4 block of the run of `count` luma samples from (x, y) along one axis
// carries inter motion.
template <typename Sample>
bool run_has_inter(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y, std::uint32_t count,
                   bool vertical) {
  // Steps one 4 × 4 motion entry per iteration, and a count below 4 still checks one entry, as for
  // the single top-left sample.
  for (std::uint32_t i = 0; i < count; i += 4) {
    std::uint32_t bx = (vertical ? x : x + i) >> 2;
    std::uint32_t by = (vertical ? y + i : y) >> 2;
    if (maps.motion[by * maps.block_stride + bx].pred_flags != 0) return true;
  }
  return false;
}

template <typename Sample>
void withdraw_inter_segments(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y, std::uint32_t size,
                             IntraAvailability& available) {
  // Segments can only lose availability here, never gain it, and one inter entry in a segment
  // removes the whole segment.
  if (available.top_left) available.top_left = !run_has_inter(maps, x - 1, y - 1, 1, false);
  if (available.top) available.top = !run_has_inter(maps, x, y - 1, size, false);
  if (available.top_right) {
    // The top-right and bottom-left runs are cut at the picture edge so no entry beyond it is
    // read. E.g. a 16 block at x 40 in a 64-wide picture checks only 8 samples of top-right.
    std::uint32_t count = std::min(size, maps.width - x - size);
    available.top_right = !run_has_inter(maps, x + size, y - 1, count, false);
  }
  if (available.left) available.left = !run_has_inter(maps, x - 1, y, size, true);
  if (available.bottom_left) {
    std::uint32_t count = std::min(size, maps.height - y - size);
    available.bottom_left = !run_has_inter(maps, x - 1, y + size, count, true);
  }
}

template <typename Sample>
void predict_block(const PlaneView<Sample>& plane, std::uint32_t x, std::uint32_t y, int log2_size, unsigned mode,
                   unsigned c_idx, bool strong_intra_smoothing, unsigned bit_depth, unsigned max_value,
                   const IntraAvailability& available) {
  IntraReferences<Sample> references;
  build_intra_references(plane, x, y, log2_size, bit_depth, available, references);
  filter_intra_references(references, mode, strong_intra_smoothing, c_idx, bit_depth);
  Sample* destination = plane.at(x, y);
  if (mode == kIntraPlanar) {
    predict_intra_planar(destination, plane.stride, references);
  } else if (mode == kIntraDcMode) {
    predict_intra_dc(destination, plane.stride, references, c_idx == 0);
  } else {
    predict_intra_angular(destination, plane.stride, references, mode, c_idx, max_value);
  }
}

}  // namespace

template <typename Sample>
IntraAvailability intra_neighbour_availability(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y,
                                               std::uint32_t size, bool constrained_intra_pred) {
  const unsigned ctb_log2 = maps.ctb_log2_size;
  const std::uint32_t ctb_size = 1u << ctb_log2;
  const std::uint64_t columns = maps.width_in_ctbs;
  const std::uint32_t ctb_x = x >> ctb_log2;
  const std::uint32_t ctb_y = y >> ctb_log2;
  const std::uint64_t current = ctb_y * columns + ctb_x;
  // `inside` is tested first, so an address from an unsigned wrap at the picture's top or left
  // edge never reaches ctb_usable.
  auto usable = [&](bool inside, std::uint64_t address) { return inside && ctb_usable(maps, address, current); };
  const bool left_ctb = usable(ctb_x > 0, current - 1);
  const bool above_ctb = usable(ctb_y > 0, current - columns);
  const bool above_left_ctb = usable(ctb_x > 0 && ctb_y > 0, current - columns - 1);
  const bool above_right_ctb = usable(ctb_y > 0 && ctb_x + 1 < columns, current - columns + 1);

  // Position inside the CTB decides whether a neighbour lies in the current CTB or in one of the
  // adjacent CTBs tested above.
  const std::uint32_t x_in = x & (ctb_size - 1);
  const std::uint32_t y_in = y & (ctb_size - 1);
  const bool left_side = x_in > 0 || left_ctb;
  bool top_side, top_left_side, top_right_side;
  const bool right_inside_picture = x + size < maps.width;
  // Below the CTB's top row, the row above lies in the same CTB. Top-right is then allowed only
  // while the block ends before the CTB's right edge, because the CTB to the right comes later in
  // raster order.
  if (y_in > 0) {
    top_side = true;
    top_left_side = left_side;
    top_right_side = x_in + size < ctb_size && right_inside_picture;
  } else {
    top_side = above_ctb;
    top_left_side = x_in > 0 ? above_ctb : above_left_ctb;
    // On the CTB's top row, top-right comes from the above-right CTB only when the block ends
    // exactly at the CTB's right edge; otherwise it still lies above the current CTB.
    top_right_side = right_inside_picture && (x_in + size == ctb_size ? above_right_ctb : above_ctb);
  }

  // Rank of the block's first 4 × 4 unit in z-scan order. A neighbour inside the same CTB counts
  // only if its unit ranks lower, that is, if it was decoded earlier.
  const unsigned z_current = kZScanOrder4x4[y_in >> 2][x_in >> 2];
  IntraAvailability available;
  available.left = left_side && x > 0;
  available.top = top_side && y > 0;
  available.top_left = top_left_side && x > 0 && y > 0;
  // At y_in 0 the top-right lies in the CTB row above, so no z-scan check applies. Otherwise the
  // unit just right of the block's top row must precede the current one.
  available.top_right = top_right_side && (y_in == 0 || kZScanOrder4x4[(y_in >> 2) - 1][(x_in + size) >> 2] < z_current);
  // Bottom-left never reaches the CTB below, which is decoded later, nor below the picture. At
  // x_in 0 it lies in the left CTB, so again no z-scan check applies.
  const bool below_inside = y + size < maps.height && y_in + size < ctb_size;
  available.bottom_left =
      left_side && below_inside && (x_in == 0 || kZScanOrder4x4[(y_in + size) >> 2][(x_in >> 2) - 1] < z_current);
  if (constrained_intra_pred) withdraw_inter_segments(maps, x, y, size, available);
  return available;
}

template <typename Sample>
HevcStatus predict_luma_intra(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, int log2_size,
                              unsigned mode, bool constrained_intra_pred, bool strong_intra_smoothing) {
  // Modes above kIntraMaxMode are rejected before any availability work or sample writes.
  if (mode > kIntraMaxMode) return hevc_unsupported(kInvalidIntraMode);
  IntraAvailability available = intra_neighbour_availability(maps, x0, y0, 1u << log2_size, constrained_intra_pred);
  PlaneView<Sample> plane{maps.y_plane.data(), maps.luma_stride, maps.width, maps.height};
  predict_block(plane, x0, y0, log2_size, mode, 0, strong_intra_smoothing, maps.bit_depth, max_sample(maps), available);
  return {};
}

template <typename Sample>
HevcStatus predict_chroma_intra(CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y, int log2_chroma_size,
                                unsigned mode, bool constrained_intra_pred) {
  if (mode > kIntraMaxMode) return hevc_unsupported(kInvalidIntraMode);
  // 2 << log2_chroma_size converts the chroma side to luma samples, e.g. a 4-sample chroma block
  // (log2 2) spans 8 luma samples, matching the luma coordinates (x, y).
  IntraAvailability available = intra_neighbour_availability(maps, x, y, 2u << log2_chroma_size, constrained_intra_pred);
  for (unsigned c_idx = 1; c_idx <= 2; ++c_idx) {
    auto& samples = c_idx == 1 ? maps.cb_plane : maps.cr_plane;
    // Chroma planes are half width and height, so both the block position and the plane bounds are
    // halved.
    PlaneView<Sample> plane{samples.data(), maps.chroma_stride, maps.width / 2, maps.height / 2};
    // Strong intra smoothing is applied to luma only; chroma always passes false.
    predict_block(plane, x / 2, y / 2, log2_chroma_size, mode, c_idx, false, maps.bit_depth, max_sample(maps),
                  available);
  }
  return {};
}

template IntraAvailability intra_neighbour_availability<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t,
                                                                      std::uint32_t, std::uint32_t, bool);
template IntraAvailability intra_neighbour_availability<std::uint16_t>(const CodingMaps<std::uint16_t>&,
                                                                       std::uint32_t, std::uint32_t, std::uint32_t,
                                                                       bool);
template HevcStatus predict_luma_intra<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t, int,
                                                     unsigned, bool, bool);
template HevcStatus predict_luma_intra<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t, int,
                                                      unsigned, bool, bool);
template HevcStatus predict_chroma_intra<std::uint8_t>(CodingMaps<std::uint8_t>&, std::uint32_t, std::uint32_t, int,
                                                       unsigned, bool);
template HevcStatus predict_chroma_intra<std::uint16_t>(CodingMaps<std::uint16_t>&, std::uint32_t, std::uint32_t, int,
                                                        unsigned, bool);

}  // namespace quib::hevc
