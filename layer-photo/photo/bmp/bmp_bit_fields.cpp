/*
 * Validates BMP channel masks and turns each into a field that widens its channel value to a byte.
 * Each required mask must be a single contiguous run of bits inside the pixel, with no overlap
 * between masks; only the fourth mask may be zero. Fields of up to 8 bits precompute a table, and
 * wider fields compute the value each time.
 */
#include "layer-photo/photo/bmp/bmp_bit_fields.h"

#include <bit>

namespace quib {
namespace {

std::uint64_t field_maximum(unsigned bits) { return (std::uint64_t{1} << bits) - 1; }

// round(value × 255 / maximum); the exact quotient never ends in one half, since the
// maximum is odd and value × 510 even.
std::uint8_t scale_to_byte(std::uint64_t value, std::uint64_t maximum) {
  // A 5-bit value of 16 gives (8160 + 31) / 62 = 132, the nearest byte to the exact 131.6.
  return static_cast<std::uint8_t>((value * 510 + maximum) / (2 * maximum));
}

bool is_one_run(std::uint32_t mask) {
  // Shifting out the trailing zeros leaves a run of ones only if adding one clears every bit:
  // 0x03E0 gives 0x1F (true) and 0x0500 gives 0x5 (false).
  std::uint64_t run = mask >> std::countr_zero(mask);
  return (run & (run + 1)) == 0;
}

bool fits_pixel(std::uint32_t mask, unsigned bit_count) {
  // A 32-bit pixel accepts any mask, and testing it also avoids shifting a 32-bit value by 32.
  return bit_count == 32 || (mask >> bit_count) == 0;
}

BmpFieldLayout layout_of(const BmpMasks& masks) {
  BmpFieldLayout layout;
  for (std::size_t i = 0; i < masks.size(); ++i) layout.fields[i] = BmpField(masks[i]);
  return layout;
}

}  // namespace

BmpField::BmpField(std::uint32_t mask) : mask_(mask) {
  if (mask == 0) return;
  shift_ = static_cast<unsigned>(std::countr_zero(mask));
  bits_ = static_cast<unsigned>(std::popcount(mask));
  // Wider fields skip the table and go through widen_wide.
  if (bits_ > 8) return;
  for (std::uint64_t value = 0; value <= field_maximum(bits_); ++value)
    table_[value] = scale_to_byte(value, field_maximum(bits_));
}

std::uint8_t BmpField::widen_wide(std::uint32_t value) const { return scale_to_byte(value, field_maximum(bits_)); }

Result<BmpFieldLayout> bmp_field_layout(const BmpMasks& masks, unsigned bit_count) {
  std::uint32_t taken = 0;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    std::uint32_t mask = masks[i];
    bool optional = i == 3;
    // Only the fourth mask may be zero; a zero mask elsewhere is refused.
    if (mask == 0 && optional) continue;
    if (mask == 0 || !is_one_run(mask) || !fits_pixel(mask, bit_count) || (mask & taken) != 0)
      return fail(kInvalidBmpMasks);
    // Accumulated bits catch any mask that overlaps an earlier one.
    taken |= mask;
  }
  return layout_of(masks);
}

BmpFieldLayout bmp_default_fields(unsigned bit_count) {
  // Any bit count other than 16 gets the three 8-bit masks.
  return layout_of(bit_count == 16 ? BmpMasks{0x7C00, 0x03E0, 0x001F, 0} : BmpMasks{0xFF0000, 0xFF00, 0xFF, 0});
}

}  // namespace quib
