#include "layer-color/photo/exif/exif_data.h"

#include <array>

namespace quib {
namespace {

// Indexed by field type: BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT,
// SLONG, SRATIONAL, FLOAT, DOUBLE.
constexpr std::array<std::uint8_t, 13> kTypeSize{0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr std::array<std::uint8_t, 13> kSwapUnit{0, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8};

// A type has a swap unit exactly when it has a size, and its values are whole units.
constexpr bool swap_units_fit_sizes() {
  for (std::size_t type = 0; type < kTypeSize.size(); ++type) {
    if ((kTypeSize[type] == 0) != (kSwapUnit[type] == 0)) return false;
    if (kSwapUnit[type] != 0 && kTypeSize[type] % kSwapUnit[type] != 0) return false;
  }
  return true;
}
static_assert(swap_units_fit_sizes());

}  // namespace

std::uint32_t exif_type_size(std::uint16_t type) {
  return type < kTypeSize.size() ? kTypeSize[type] : 0;
}

std::uint32_t exif_swap_unit(std::uint16_t type) {
  return type < kSwapUnit.size() ? kSwapUnit[type] : 0;
}

}  // namespace quib
