#pragma once

#include <cstdint>

#include "layer-core/base/result.h"
#include "layer-core/raster/decoded_source.h"
#include "layer-photo/photo/photo_decoder_arguments.h"

namespace quib {

struct ImportLimits {
  // Bytes the finished decoded photo may occupy.
  std::uint64_t decoded_budget = 0;
  // Bytes of the encoded photo, its metadata and the decoders' working memory.
  std::uint64_t codec_budget = 0;
  std::uint32_t max_dimension = 0;
};

ImportLimits import_limits_from_arguments(const PhotoDecoderArguments& arguments);

inline constexpr char kDimensionLimitExceeded[] = "This image exceeds the dimension limit";

// Both sides at least 1 and at most min(side_limit, kMaxSourceSide).
Status check_sides_within(std::uint32_t width, std::uint32_t height, std::uint32_t side_limit);
// The same with the limits' max_dimension as the side limit.
Status check_dimensions(const ImportLimits& limits, std::uint32_t width, std::uint32_t height);

}  // namespace quib
