#pragma once

#include <cstdint>

namespace quib::hevc {

inline constexpr std::uint8_t kVideoRangeNotSignalled = 2;
inline constexpr std::uint16_t kUnspecifiedCodePoint = 2;

// What the decoder keeps of vui_parameters(): the colour description, the range
// (kVideoRangeNotSignalled without a video signal type) and the top-field chroma
// sample location (0 when not signalled).
struct VuiInfo {
  std::uint16_t colour_primaries = kUnspecifiedCodePoint;
  std::uint16_t transfer_characteristics = kUnspecifiedCodePoint;
  std::uint16_t matrix_coeffs = kUnspecifiedCodePoint;
  std::uint8_t video_full_range_flag = kVideoRangeNotSignalled;
  std::uint32_t chroma_sample_loc_type_top_field = 0;

  friend bool operator==(const VuiInfo&, const VuiInfo&) = default;
};

}  // namespace quib::hevc
