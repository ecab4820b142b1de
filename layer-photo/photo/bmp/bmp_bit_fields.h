#pragma once

#include <array>
#include <cstdint>

#include "layer-photo/photo/bmp/bmp_info_header.h"
#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidBmpMasks[] = "Invalid BMP bit-field masks";

// One colour field of a pixel value: its place, its width and its 8-bit values.
class BmpField {
 public:
  BmpField() = default;
  // `mask` is one run of set bits, or 0 for a field that is not there.
  explicit BmpField(std::uint32_t mask);

  bool present() const { return bits_ != 0; }
  // A field of n bits with the value v becomes round(v × 255 / (2^n − 1)).
  std::uint8_t widen(std::uint32_t pixel) const {
    std::uint32_t value = (pixel & mask_) >> shift_;
    return bits_ <= 8 ? table_[value] : widen_wide(value);
  }

 private:
  std::uint8_t widen_wide(std::uint32_t value) const;

  std::uint32_t mask_ = 0;
  unsigned shift_ = 0;
  unsigned bits_ = 0;
  // The widened values of fields up to 8 bits.
  std::array<std::uint8_t, 256> table_{};
};

// The red, green, blue and alpha fields of 16- or 32-bit pixels.
struct BmpFieldLayout {
  std::array<BmpField, 4> fields;
  bool has_alpha() const { return fields[3].present(); }
};

// Red, green and blue must be set; every mask one run of bits within the pixel, none
// overlapping another.
Result<BmpFieldLayout> bmp_field_layout(const BmpMasks& masks, unsigned bit_count);

// The fields of pixels without masks: 5-5-5 at 16 bits, 8-8-8 with an unused byte at 32.
BmpFieldLayout bmp_default_fields(unsigned bit_count);

}  // namespace quib
