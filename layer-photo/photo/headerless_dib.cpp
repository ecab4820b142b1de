/*
 * Recognises BMP data that lacks its file header by reading the first four bytes as a
 * little-endian size and matching it against the known information-header sizes; shorter input
 * gives false.
 */
#include "layer-photo/photo/headerless_dib.h"

#include <algorithm>

#include "layer-core/base/byte_reader.h"

namespace quib {

bool is_headerless_dib(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint32_t kHeaderSizes[] = {12, 40, 52, 56, 64, 108, 124};
  Result<std::uint32_t> header_size = ByteReader(bytes).u32_le();
  return header_size && std::ranges::find(kHeaderSizes, *header_size) != std::end(kHeaderSizes);
}

}  // namespace quib
