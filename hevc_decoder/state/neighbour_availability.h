#pragma once

#include <array>
#include <cstdint>

#include "hevc_decoder/state/coding_maps.h"

namespace quib::hevc {

// Whether the CTB at raster address `neighbour` has been decoded in the same slice and
// tile as the CTB at `current`.
template <typename Sample>
bool ctb_usable(const CodingMaps<Sample>& maps, std::uint64_t neighbour, std::uint64_t current) {
  return maps.slice_addr[neighbour] != kNoSlice && maps.slice_addr[neighbour] == maps.slice_addr[current] &&
         maps.tile_id[neighbour] == maps.tile_id[current];
}

template <typename Sample>
std::uint64_t ctb_address(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y) {
  return (std::uint64_t(y) >> maps.ctb_log2_size) * maps.width_in_ctbs + (x >> maps.ctb_log2_size);
}

// The availability of the luma location (x_n, y_n) for the block at (x, y) (H.265 6.4.1)
// when the location precedes the block in decoding order whenever both lie in one slice
// and tile, as the left and above neighbours do: inside the picture, same slice, same tile.
template <typename Sample>
bool preceding_neighbour_available(const CodingMaps<Sample>& maps, std::uint32_t x, std::uint32_t y,
                                   std::int64_t x_n, std::int64_t y_n) {
  if (x_n < 0 || y_n < 0 || x_n >= maps.width || y_n >= maps.height) return false;
  auto nx = static_cast<std::uint32_t>(x_n);
  auto ny = static_cast<std::uint32_t>(y_n);
  if ((nx >> maps.ctb_log2_size) == (x >> maps.ctb_log2_size) && (ny >> maps.ctb_log2_size) == (y >> maps.ctb_log2_size))
    return true;
  return ctb_usable(maps, ctb_address(maps, nx, ny), ctb_address(maps, x, y));
}

// The z-scan order of the 4 × 4 blocks inside a CTB of up to 64 × 64 samples: bit i of
// the column goes to bit 2i, bit i of the row to bit 2i + 1.
inline constexpr auto kZScanOrder4x4 = [] {
  std::array<std::array<std::uint8_t, 16>, 16> order{};
  for (unsigned y = 0; y < 16; ++y) {
    for (unsigned x = 0; x < 16; ++x) {
      unsigned z = 0;
      for (unsigned bit = 0; bit < 4; ++bit) z |= ((x >> bit) & 1) << (2 * bit) | ((y >> bit) & 1) << (2 * bit + 1);
      order[y][x] = static_cast<std::uint8_t>(z);
    }
  }
  return order;
}();

}  // namespace quib::hevc
