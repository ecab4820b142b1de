#include "layer-photo/icc/icc_tag_fields.h"

#include <algorithm>

#include "layer-core/base/checked_math.h"

namespace quib {

// From 64 inputs on the product is saturated already, or stays 0 or 1.
std::uint64_t uniform_grid_entries(std::uint64_t points, std::uint64_t inputs) {
  std::uint64_t entries = 1;
  for (std::uint64_t i = 0; i < std::min<std::uint64_t>(inputs, 64); ++i) entries = saturating_mul(entries, points);
  return entries;
}

std::uint64_t grid_entries(IccBytes points) {
  std::uint64_t entries = 1;
  for (std::uint8_t side : points) entries = saturating_mul(entries, std::uint64_t{side});
  return entries;
}

}  // namespace quib
