#pragma once

#include <cstdint>

#include "hevc_decoder/state/coding_maps.h"
#include "hevc_decoder/state/pixel_data.h"

namespace quib::hevc {

// The finished picture cropped to its conformance window: `width` × `height` luma
// samples from (2 × conf_win_left_offset, 2 × conf_win_top_offset) and the matching
// chroma samples; whole planes are copied when nothing is cropped.
template <typename Sample>
OutputPicture build_output_picture(const CodingMaps<Sample>& maps, std::uint32_t width, std::uint32_t height,
                                   std::uint32_t conf_win_left_offset, std::uint32_t conf_win_top_offset,
                                   std::int32_t poc, std::uint8_t bit_depth);

extern template OutputPicture build_output_picture<std::uint8_t>(const CodingMaps<std::uint8_t>&, std::uint32_t,
                                                                 std::uint32_t, std::uint32_t, std::uint32_t,
                                                                 std::int32_t, std::uint8_t);
extern template OutputPicture build_output_picture<std::uint16_t>(const CodingMaps<std::uint16_t>&, std::uint32_t,
                                                                  std::uint32_t, std::uint32_t, std::uint32_t,
                                                                  std::int32_t, std::uint8_t);

}  // namespace quib::hevc
