#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

// The three most probable modes of a luma prediction block (H.265 8.4.2) from its left
// candidate A and above candidate B: DC for an unavailable neighbour (H.265 6.4.1), for
// PCM units (stored as DC) and, for B, for a neighbour in the CTB row above.
template <typename Sample>
std::array<unsigned, 3> luma_mode_candidates(const CodingMaps<Sample>& maps, std::uint32_t x_pb, std::uint32_t y_pb);

// The candidate list of two neighbouring modes.
std::array<unsigned, 3> candidate_list(unsigned left, unsigned above);

// IntraPredModeY from the candidates: list[mpm_idx] when prev_intra_luma_pred_flag is
// set, else rem_intra_luma_pred_mode stepped over the sorted candidates.
unsigned luma_intra_mode(const std::array<unsigned, 3>& candidates, bool from_candidates, unsigned mpm_idx,
                         unsigned rem_intra_luma_pred_mode);

// IntraPredModeC of a 4:2:0 coding unit from intra_chroma_pred_mode (0..4) and the luma
// mode of its first prediction block: 4 takes the luma mode; 0..3 give planar, vertical,
// horizontal and DC, replaced by mode 34 when equal to the luma mode.
unsigned chroma_intra_mode(unsigned intra_chroma_pred_mode, unsigned luma_mode);

extern template std::array<unsigned, 3> luma_mode_candidates<std::uint8_t>(const CodingMaps<std::uint8_t>&,
                                                                           std::uint32_t, std::uint32_t);
extern template std::array<unsigned, 3> luma_mode_candidates<std::uint16_t>(const CodingMaps<std::uint16_t>&,
                                                                            std::uint32_t, std::uint32_t);

}  // namespace quib::hevc
