#pragma once

#include <cstdint>

namespace quib {

// A pixel extent.
struct Extent {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const Extent&) const = default;
};

// The largest width and height of a canvas, source or coverage.
inline constexpr std::uint32_t kMaxExtentSide = 131072;

// Both sides from 1 to 131072.
constexpr bool valid_extent(Extent extent) {
  return extent.width >= 1 && extent.width <= kMaxExtentSide && extent.height >= 1 &&
         extent.height <= kMaxExtentSide;
}

// A layer, mask or edit offset in pixels.
struct PixelOffset {
  std::int64_t x = 0;
  std::int64_t y = 0;

  bool operator==(const PixelOffset&) const = default;
};

// The largest magnitude of an offset component the editor accepts: 2^24.
inline constexpr std::int64_t kMaxOffsetMagnitude = 16777216;

// Both components within kMaxOffsetMagnitude of the origin.
inline bool offset_in_range(PixelOffset offset) {
  return offset.x >= -kMaxOffsetMagnitude && offset.x <= kMaxOffsetMagnitude &&
         offset.y >= -kMaxOffsetMagnitude && offset.y <= kMaxOffsetMagnitude;
}

}  // namespace quib
