/*
 * Derives the import budgets from the decoder arguments and checks picture sides against them.
 */
#include "layer-photo/photo/import_limits.h"

#include <algorithm>

namespace quib {

ImportLimits import_limits_from_arguments(const PhotoDecoderArguments& arguments) {
  // Example: a codec memory budget of 2400 gives a codec budget of 800 and a decoded budget of
  // 300, or less when max_decoded_bytes is smaller.
  return ImportLimits{
      .decoded_budget = std::min(arguments.codec_memory_budget / 8, arguments.max_decoded_bytes),
      .codec_budget = arguments.codec_memory_budget / 3,
      .max_dimension = arguments.max_dimension,
  };
}

Status check_sides_within(std::uint32_t width, std::uint32_t height, std::uint32_t side_limit) {
  std::uint32_t limit = std::min(side_limit, kMaxSourceSide);
  // A zero side fails just as an oversized one does.
  if (width >= 1 && height >= 1 && width <= limit && height <= limit) return {};
  return fail(kDimensionLimitExceeded);
}

Status check_dimensions(const ImportLimits& limits, std::uint32_t width, std::uint32_t height) {
  return check_sides_within(width, height, limits.max_dimension);
}

}  // namespace quib
