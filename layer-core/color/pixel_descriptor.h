#pragma once

#include <cstdint>

namespace quib {

enum class SampleKind : std::uint8_t { Unsigned, Float };
enum class SampleEncoding : std::uint8_t { Linear, Srgb, Profile };
enum class AlphaMode : std::uint8_t { None, Straight, PremultipliedLinear };

// The pixel format of a raster tile.
struct PixelDescriptor {
  SampleKind sample = SampleKind::Unsigned;
  SampleEncoding encoding = SampleEncoding::Linear;
  AlphaMode alpha = AlphaMode::None;
  std::uint8_t channels = 0;
  std::uint8_t bits_per_channel = 0;

  friend bool operator==(const PixelDescriptor&, const PixelDescriptor&) = default;
};

}  // namespace quib
