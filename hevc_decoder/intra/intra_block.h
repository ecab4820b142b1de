#pragma once

#include <cstdint>

#include "hevc_decoder/bitstream/hevc_error.h"
#include "hevc_decoder/intra/intra_references.h"
#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

inline constexpr std::string_view kInvalidIntraMode = "invalid intra prediction mode";

// Which neighbouring segments of the block of `size` luma samples at (x, y) may serve as
// reference samples: inside the picture, in the same slice and tile, already decoded in
// z-scan order within the CTB, and with constrained intra prediction not inter-coded.
template <typename Sample>
IntraAvailability intra_neighbour_availability(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y,
                                               std::uint32_t size, bool constrained_intra_pred);

// Predicts the luma transform block at (x0, y0) in place in the Y plane.
template <typename Sample>
HevcStatus predict_luma_intra(CodingMaps<Sample>& maps, std::uint32_t x0, std::uint32_t y0, int log2_size,
                              unsigned mode, bool constrained_intra_pred, bool strong_intra_smoothing);

// Predicts the Cb and Cr blocks of 1 << log2_chroma_size samples whose luma position is
// (x, y), in place in the chroma planes.
template <typename Sample>
HevcStatus predict_chroma_intra(CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y, int log2_chroma_size,
                                unsigned mode, bool constrained_intra_pred);

}  // namespace quib::hevc
