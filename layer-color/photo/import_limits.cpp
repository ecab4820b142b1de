/*
 * Derives import limits from the decoder arguments and checks photo sides against them.
 */
#include "layer-color/photo/import_limits.h"

#include <algorithm>
#include <utility>

namespace quib {

ImportLimits import_limits_from_arguments(const PhotoDecoderArguments& arguments) {
  // For example, a codec memory budget of 240 MiB and max_decoded_bytes of 64 MiB give a decoded
  // budget of 30 MiB (the smaller of an eighth and 64 MiB) and a codec budget of 80 MiB.
  return ImportLimits{
      .decoded_budget = std::min(arguments.codec_memory_budget / 8, arguments.max_decoded_bytes),
      .codec_budget = arguments.codec_memory_budget / 3,
      .max_dimension = arguments.max_dimension,
  };
}

Status check_dimensions_u32(std::uint32_t width, std::uint32_t height, std::uint32_t side_limit) {
  // The 131072 cap applies even when side_limit is larger, and a side_limit of 0 rejects every
  // size.
  std::uint32_t limit = std::min(side_limit, kMaxPhotoSide);
  if (width >= 1 && height >= 1 && width <= limit && height <= limit) return {};
  return fail(kDimensionLimitExceeded);
}

Status check_dimensions(const ImportLimits& limits, std::uint32_t width, std::uint32_t height) {
  return check_dimensions_u32(width, height, limits.max_dimension);
}

void swap_u16_samples(std::span<std::uint8_t> bytes) {
  // For example, with 5 bytes it swaps 0 with 1 and 2 with 3, and byte 4 stays.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
}

}  // namespace quib
