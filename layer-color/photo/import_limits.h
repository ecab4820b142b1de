#pragma once

#include <cstdint>
#include <span>

#include "layer-core/base/result.h"
#include "layer-color/photo/photo_decoder_arguments.h"

namespace quib {

// The largest width or height any photo may have, whatever the caller allows.
inline constexpr std::uint32_t kMaxPhotoSide = 131072;

struct ImportLimits {
  // Bytes the finished decoded photo may occupy.
  std::uint64_t decoded_budget = 0;
  // Bytes of the encoded photo, its metadata and the decoders' working memory.
  std::uint64_t codec_budget = 0;
  std::uint32_t max_dimension = 0;
};

ImportLimits import_limits_from_arguments(const PhotoDecoderArguments& arguments);

inline constexpr char kDimensionLimitExceeded[] = "This image exceeds the dimension limit";

// Both sides at least 1 and at most min(max_dimension, 131072).
Status check_dimensions(const ImportLimits& limits, std::uint32_t width, std::uint32_t height);
Status check_dimensions_u32(std::uint32_t width, std::uint32_t height, std::uint32_t side_limit);

// Exchanges the bytes of every complete 16-bit sample; an odd last byte stays.
void swap_u16_samples(std::span<std::uint8_t> bytes);

}  // namespace quib
