/*
 * Derives intra prediction modes. luma_mode_candidates reads the left and above neighbours' modes
 * from the per-4x4 intra mode map, and candidate_list turns them into three most probable modes.
 * luma_intra_mode then either picks one of those or maps a remaining-mode index past them, and
 * chroma_intra_mode derives the chroma mode from the chosen luma mode.
 */
#include "hevc_decoder/coding_tree/intra_mode.h"

#include <algorithm>

#include "hevc_decoder/state/neighbour_availability.h"
#include "hevc_decoder/tables/intra_tables.h"

namespace quib::hevc {
namespace {

constexpr std::array<unsigned, 4> kChromaModes = {kIntraPlanar, kIntraVertical, kIntraHorizontal, kIntraDcMode};

template <typename Sample>
unsigned stored_mode(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  // The map has one entry per 4x4 block: sample (13, 9) reads entry 2 * block_stride + 3.
  return maps.intra_pred_mode[(y >> 2) * maps.block_stride + (x >> 2)];
}

}  // namespace

template <typename Sample>
std::array<unsigned, 3> luma_mode_candidates(const CodingMaps<Sample>& maps, std::uint32_t x_pb, std::uint32_t y_pb) {
  unsigned left = kIntraDcMode;
  if (preceding_neighbour_available(maps, x_pb, y_pb, std::int64_t(x_pb) - 1, y_pb))
    left = stored_mode(maps, x_pb - 1, y_pb);
  unsigned above = kIntraDcMode;
  const std::uint32_t ctb_mask = (1u << maps.ctb_log2_size) - 1;
  if ((y_pb & ctb_mask) != 0 && preceding_neighbour_available(maps, x_pb, y_pb, x_pb, std::int64_t(y_pb) - 1))
    above = stored_mode(maps, x_pb, y_pb - 1);
  return candidate_list(left, above);
}

std::array<unsigned, 3> candidate_list(unsigned left, unsigned above) {
  if (left == above) {
    if (left < 2) return {kIntraPlanar, kIntraDcMode, kIntraVertical};
    // The two neighbours of an angular mode, wrapping within 2..33: left 10 gives {10, 9, 11}, and
    // left 2 gives {2, 33, 3}.
    return {left, 2 + ((left + 29) % 32), 2 + ((left - 2 + 1) % 32)};
  }
  unsigned third = (left != kIntraPlanar && above != kIntraPlanar) ? kIntraPlanar : (left != kIntraDcMode && above != kIntraDcMode) ? kIntraDcMode : kIntraVertical;
  return {left, above, third};
}

unsigned luma_intra_mode(const std::array<unsigned, 3>& candidates, bool from_candidates, unsigned mpm_idx,
                         unsigned rem_intra_luma_pred_mode) {
  if (from_candidates) return candidates[mpm_idx];
  std::array<unsigned, 3> sorted = candidates;
  std::sort(sorted.begin(), sorted.end());
  unsigned mode = rem_intra_luma_pred_mode;
  for (unsigned candidate : sorted) {
    // Ascending order lets each bump carry into the next comparison: with candidates {0, 1, 26},
    // rem 0 becomes 1, then 2, and stays below 26.
    if (mode >= candidate) ++mode;
  }
  return mode;
}

unsigned chroma_intra_mode(unsigned intra_chroma_pred_mode, unsigned luma_mode) {
  if (intra_chroma_pred_mode == 4) return luma_mode;
  unsigned mode = kChromaModes[intra_chroma_pred_mode];
  return mode == luma_mode ? kIntraMaxMode : mode;  // mode 34 replaces a repeated luma mode
}

template std::array<unsigned, 3> luma_mode_candidates<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t,
                                                                    std::uint32_t);
template std::array<unsigned, 3> luma_mode_candidates<std::uint16_t>(const CodingMaps<std::uint16_t>&, std::uint32_t,
                                                                     std::uint32_t);

}  // namespace quib::hevc
