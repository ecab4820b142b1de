#include "layer-photo/photo/exif/exif_data.h"

#include <array>

#include "layer-photo/photo/ifd/ifd_reader.h"

namespace quib {
namespace {

// Indexed by field type: BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE, UNDEFINED, SSHORT,
// SLONG, SRATIONAL, FLOAT, DOUBLE.
constexpr std::array<std::uint8_t, 13> kSwapUnit{0, 1, 1, 2, 4, 4, 1, 1, 2, 4, 4, 4, 8};

constexpr std::uint16_t kLastExifType = kSwapUnit.size() - 1;

// A type has a swap unit exactly when it has a size, and its values are whole units.
constexpr bool swap_units_fit_sizes() {
  for (std::uint16_t type = 0; type <= kLastExifType; ++type) {
    std::uint64_t size = ifd_type_size(type);
    if ((size == 0) != (kSwapUnit[type] == 0)) return false;
    if (kSwapUnit[type] != 0 && size % kSwapUnit[type] != 0) return false;
  }
  return true;
}
static_assert(swap_units_fit_sizes());

}  // namespace

std::uint32_t exif_type_size(std::uint16_t type) {
  return type <= kLastExifType ? static_cast<std::uint32_t>(ifd_type_size(type)) : 0;
}

std::uint32_t exif_swap_unit(std::uint16_t type) {
  return type <= kLastExifType ? kSwapUnit[type] : 0;
}

}  // namespace quib
