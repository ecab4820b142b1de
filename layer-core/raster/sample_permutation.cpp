/*
 * Builds the pixel mappings that turn an Exif-oriented source upright, and tests whether a mapping
 * is one of the eight exact turns and mirrorings of the pixel grid.
 */
#include "layer-core/raster/sample_permutation.h"

namespace quib {
namespace {

bool unit_entry(std::int64_t entry) { return entry >= -1 && entry <= 1; }

}  // namespace

std::optional<SamplePermutation> orientation_permutation(std::uint16_t orientation,
                                                         std::uint32_t width, std::uint32_t height) {
  std::int64_t right = std::int64_t{width} - 1;
  std::int64_t bottom = std::int64_t{height} - 1;
  auto same_size = [&](std::int64_t m00, std::int64_t m01, std::int64_t m10, std::int64_t m11,
                       std::int64_t x, std::int64_t y) {
    return SamplePermutation{m00, m10, m01, m11, x, y, width, height};
  };
  // Orientations 5 to 8 exchange the axes, so the output is height wide and width tall.
  auto exchanged = [&](std::int64_t m00, std::int64_t m01, std::int64_t m10, std::int64_t m11,
                       std::int64_t x, std::int64_t y) {
    return SamplePermutation{m00, m10, m01, m11, x, y, height, width};
  };
  switch (orientation) {
    case 1: return same_size(1, 0, 0, 1, 0, 0);
    case 2: return same_size(-1, 0, 0, 1, right, 0);
    // For a 4×3 source, right is 3 and bottom is 2, so output pixel (0, 0) reads source pixel (3,
    // 2).
    case 3: return same_size(-1, 0, 0, -1, right, bottom);
    case 4: return same_size(1, 0, 0, -1, 0, bottom);
    case 5: return exchanged(0, 1, 1, 0, 0, 0);
    case 6: return exchanged(0, 1, -1, 0, 0, bottom);
    case 7: return exchanged(0, -1, -1, 0, right, bottom);
    case 8: return exchanged(0, -1, 1, 0, right, 0);
  }
  return std::nullopt;
}

bool permutation_exact(const SamplePermutation& p) {
  if (!unit_entry(p.m00) || !unit_entry(p.m01) || !unit_entry(p.m10) || !unit_entry(p.m11))
    return false;
  // Only the four entries are checked, not the offsets or sizes. All entries 1 give determinant 0;
  // (1, 1, 0, 1) has determinant 1 but a column dot product of 1; both fail.
  std::int64_t determinant = p.m00 * p.m11 - p.m01 * p.m10;
  return (determinant == 1 || determinant == -1) && p.m00 * p.m01 + p.m10 * p.m11 == 0;
}

bool permutation_keeps_axes(const SamplePermutation& p) {
  return p.m00 == 1 && p.m01 == 0 && p.m10 == 0 && p.m11 == 1;
}

}  // namespace quib
