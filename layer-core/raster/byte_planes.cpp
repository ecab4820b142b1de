#include "layer-core/raster/byte_planes.h"

#include <tmmintrin.h>

#include <cstring>

#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Always inlined, so that the wide layouts (16-bit samples: 2, 4, 6, 8 bytes; 32-bit
// samples: 8, 12, 16 bytes), passed as constants, get unrolled inner loops.
template <bool kSplit>
[[gnu::always_inline]] inline void move_bytes(const std::uint8_t* from, std::size_t count,
                                              std::uint32_t bpp, std::uint8_t* to) {
  for (std::size_t p = 0; p < count; ++p)
    for (std::uint32_t k = 0; k < bpp; ++k) {
      if constexpr (kSplit)
        to[count * k + p] = from[p * bpp + k];
      else
        to[p * bpp + k] = from[count * k + p];
    }
}

void check_planes(std::span<const std::uint8_t> from, std::uint32_t bpp,
                  std::span<std::uint8_t> to) {
  require_invariant(bpp > 0 && bpp <= 16 && from.size() == to.size() && from.size() % bpp == 0,
                    "byte planes need whole pixels of 1 to 16 bytes, equal on both sides");
}

template <bool kSplit>
void move_planes(std::span<const std::uint8_t> from, std::uint32_t bpp,
                 std::span<std::uint8_t> to) {
  check_planes(from, bpp, to);
  std::size_t count = from.size() / bpp;
  switch (bpp) {
    case 2: return move_bytes<kSplit>(from.data(), count, 2, to.data());
    case 4: return move_bytes<kSplit>(from.data(), count, 4, to.data());
    case 6: return move_bytes<kSplit>(from.data(), count, 6, to.data());
    case 8: return move_bytes<kSplit>(from.data(), count, 8, to.data());
    case 12: return move_bytes<kSplit>(from.data(), count, 12, to.data());
    case 16: return move_bytes<kSplit>(from.data(), count, 16, to.data());
    default: return move_bytes<kSplit>(from.data(), count, bpp, to.data());
  }
}

// Byte shuffles, 16 pixels at a time: byte q of plane k is byte q × bpp + k of the 16
// pixels, which lies in one of their bpp 16-byte registers. For each plane and register a
// mask picks the bytes that register holds (0x80 clears the others) and the picks are
// ORed together.
class ShuffleMasks {
 public:
  explicit ShuffleMasks(std::uint32_t bpp) {
    std::memset(masks_, 0x80, sizeof masks_);
    for (std::uint32_t k = 0; k < bpp; ++k)
      for (std::uint32_t q = 0; q < 16; ++q) {
        std::uint32_t byte = q * bpp + k;
        masks_[k][byte / 16][q] = static_cast<std::uint8_t>(byte % 16);
      }
  }
  const std::uint8_t* mask(std::uint32_t plane, std::uint32_t source) const {
    return masks_[plane][source];
  }

 private:
  alignas(16) std::uint8_t masks_[16][16][16];
};

template <std::uint32_t kBpp>
__attribute__((target("ssse3"))) void split_shuffled(const std::uint8_t* pixels, std::size_t count,
                                                     std::uint8_t* planes) {
  static const ShuffleMasks masks(kBpp);
  std::size_t vector_count = count / 16 * 16;
  for (std::size_t p = 0; p < vector_count; p += 16) {
    __m128i in[kBpp];
    for (std::uint32_t r = 0; r < kBpp; ++r)
      in[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + p * kBpp + 16 * r));
    for (std::uint32_t k = 0; k < kBpp; ++k) {
      __m128i plane = _mm_setzero_si128();
      // Only the registers from the one holding byte k to the one holding byte 15·bpp + k.
      for (std::uint32_t r = k / 16; r <= (15 * kBpp + k) / 16; ++r)
        plane = _mm_or_si128(plane, _mm_shuffle_epi8(in[r], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                              masks.mask(k, r)))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(planes + count * k + p), plane);
    }
  }
  for (std::size_t p = vector_count; p < count; ++p)
    for (std::uint32_t k = 0; k < kBpp; ++k) planes[count * k + p] = pixels[p * kBpp + k];
}

bool has_byte_shuffle() {
  static const bool supported = __builtin_cpu_supports("ssse3") != 0;
  return supported;
}

}  // namespace

void split_byte_planes_portable(std::span<const std::uint8_t> pixels,
                                std::uint32_t bytes_per_pixel, std::span<std::uint8_t> planes) {
  move_planes<true>(pixels, bytes_per_pixel, planes);
}

void split_byte_planes(std::span<const std::uint8_t> pixels, std::uint32_t bytes_per_pixel,
                       std::span<std::uint8_t> planes) {
  if (!has_byte_shuffle()) return split_byte_planes_portable(pixels, bytes_per_pixel, planes);
  check_planes(pixels, bytes_per_pixel, planes);
  std::size_t count = pixels.size() / bytes_per_pixel;
  const std::uint8_t* from = pixels.data();
  std::uint8_t* to = planes.data();
  switch (bytes_per_pixel) {
    case 2: return split_shuffled<2>(from, count, to);
    case 4: return split_shuffled<4>(from, count, to);
    case 6: return split_shuffled<6>(from, count, to);
    case 8: return split_shuffled<8>(from, count, to);
    case 12: return split_shuffled<12>(from, count, to);
    case 16: return split_shuffled<16>(from, count, to);
    default: return split_byte_planes_portable(pixels, bytes_per_pixel, planes);
  }
}

void unshuffle_tile_bytes(std::span<const std::uint8_t> planes, std::uint32_t bytes_per_pixel,
                          std::span<std::uint8_t> pixels) {
  move_planes<false>(planes, bytes_per_pixel, pixels);
}

}  // namespace quib
