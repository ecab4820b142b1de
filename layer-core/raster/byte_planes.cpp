/*
 * Converts between interleaved pixel bytes and byte planes through one template, whose flag picks
 * the copy direction and whose switch hands common pixel widths to the inner copy as constants.
 */
#include "layer-core/raster/byte_planes.h"

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Always inlined, so that the wide layouts (16-bit samples: 2, 4, 6, 8 bytes; 32-bit
// samples: 8, 12, 16 bytes), passed as constants, get unrolled inner loops.
template <bool kSplit>
[[gnu::always_inline]] inline void move_bytes(const std::uint8_t* from, std::size_t count,
                                              std::uint32_t bpp, std::uint8_t* to) {
  // Example with two 2-byte pixels A0 A1 B0 B1: splitting writes A0 B0 A1 B1, each byte k of pixel
  // p landing at count·k + p.
  for (std::size_t p = 0; p < count; ++p)
    for (std::uint32_t k = 0; k < bpp; ++k) {
      if constexpr (kSplit)
        to[count * k + p] = from[p * bpp + k];
      else
        to[p * bpp + k] = from[count * k + p];
    }
}

template <bool kSplit>
void move_planes(std::span<const std::uint8_t> from, std::uint32_t bpp,
                 std::span<std::uint8_t> to) {
  // Checked before any byte moves; empty spans pass with count 0 and copy nothing.
  require_invariant(bpp > 0 && from.size() == to.size() && from.size() % bpp == 0,
                    "byte planes need whole pixels of equal count on both sides");
  std::size_t count = from.size() / bpp;
  switch (bpp) {
    case 2: return move_bytes<kSplit>(from.data(), count, 2, to.data());
    case 4: return move_bytes<kSplit>(from.data(), count, 4, to.data());
    case 6: return move_bytes<kSplit>(from.data(), count, 6, to.data());
    case 8: return move_bytes<kSplit>(from.data(), count, 8, to.data());
    case 12: return move_bytes<kSplit>(from.data(), count, 12, to.data());
    case 16: return move_bytes<kSplit>(from.data(), count, 16, to.data());
    // Other widths, 1 and 3 among them, take the loop with a run-time width; with 1 byte per pixel
    // both directions are a plain copy.
    default: return move_bytes<kSplit>(from.data(), count, bpp, to.data());
  }
}

}  // namespace

void split_byte_planes(std::span<const std::uint8_t> pixels, std::uint32_t bytes_per_pixel,
                       std::span<std::uint8_t> planes) {
  move_planes<true>(pixels, bytes_per_pixel, planes);
}

void unshuffle_tile_bytes(std::span<const std::uint8_t> planes, std::uint32_t bytes_per_pixel,
                          std::span<std::uint8_t> pixels) {
  move_planes<false>(planes, bytes_per_pixel, pixels);
}

}  // namespace quib
