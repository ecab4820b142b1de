#pragma once

#include <cstdint>
#include <variant>
#include <vector>

namespace quib::hevc {

// The samples of one plane, row-major: one byte per sample at 8 bits, two above.
using PixelData = std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>>;

// The finished picture of a decoding run, cropped to its conformance window: luma
// width × height, each chroma plane (width / 2) × (height / 2), rows back to back.
struct OutputPicture {
  PixelData y;
  PixelData cb;
  PixelData cr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t poc = 0;
  std::uint8_t bit_depth = 8;
};

}  // namespace quib::hevc
