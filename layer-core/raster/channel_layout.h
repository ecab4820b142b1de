/*
 * Maps each channel layout to its channel count, alpha presence and record name as compile-time
 * functions.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace quib {

enum class ChannelLayout : std::uint8_t { Gray, GrayAlpha, Rgb, Rgba, Cmyk };

constexpr std::uint32_t channel_count(ChannelLayout layout) {
  switch (layout) {
    case ChannelLayout::Gray: return 1;
    case ChannelLayout::GrayAlpha: return 2;
    case ChannelLayout::Rgb: return 3;
    case ChannelLayout::Rgba: return 4;
    // Cmyk and Rgba both count 4, so has_alpha, not the count, tells them apart.
    case ChannelLayout::Cmyk: return 4;
  }
  // Reached only by a value outside the enumerators, which gets the Gray answer;
  // channel_layout_name does the same.
  return 1;
}

constexpr bool has_alpha(ChannelLayout layout) {
  return layout == ChannelLayout::GrayAlpha || layout == ChannelLayout::Rgba;
}

// The name written in records: "gray", "gray_alpha", "rgb", "rgba", "cmyk".
constexpr std::string_view channel_layout_name(ChannelLayout layout) {
  switch (layout) {
    case ChannelLayout::Gray: return "gray";
    case ChannelLayout::GrayAlpha: return "gray_alpha";
    case ChannelLayout::Rgb: return "rgb";
    case ChannelLayout::Rgba: return "rgba";
    case ChannelLayout::Cmyk: return "cmyk";
  }
  return "gray";
}

}  // namespace quib
