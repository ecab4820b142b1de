#pragma once

#include <cstdint>
#include <optional>

namespace quib {

// Output pixel (x, y) takes the source pixel
// (m00·x + m01·y + offset_x, m10·x + m11·y + offset_y).
struct SamplePermutation {
  std::int64_t m00 = 1;
  std::int64_t m10 = 0;
  std::int64_t m01 = 0;
  std::int64_t m11 = 1;
  std::int64_t offset_x = 0;
  std::int64_t offset_y = 0;
  std::uint32_t new_width = 0;
  std::uint32_t new_height = 0;

  bool operator==(const SamplePermutation&) const = default;
};

// The permutation that turns a source of the given size upright for an Exif orientation
// of 1 to 8; none for any other value.
std::optional<SamplePermutation> orientation_permutation(std::uint16_t orientation,
                                                         std::uint32_t width, std::uint32_t height);

// One of the eight turns and mirrorings of the pixel grid: entries −1, 0 or 1,
// determinant ±1 and orthogonal columns.
bool permutation_exact(const SamplePermutation& permutation);

// The matrix is the identity (the offsets may be anything).
bool permutation_keeps_axes(const SamplePermutation& permutation);

}  // namespace quib
