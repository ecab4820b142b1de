#pragma once

#include <cstdint>
#include <vector>

#include "layer-color/photo/import_limits.h"

namespace quib {

inline constexpr char kDecodedOverCodecBudget[] = "The decoded image exceeds the codec budget";
inline constexpr char kImageAllocationFailed[] = "Image allocation failed";

// The working-memory terms of one importer's whole-frame decode.
struct DecodeBudgetTerms {
  // Bytes per pixel of the interleaved buffer.
  std::uint64_t bpp = 0;
  // Further working bytes per pixel.
  std::uint64_t extra = 0;
  std::uint64_t variable = 0;
  std::uint64_t fixed = 0;
};

// Checks the picture size against the side limit and the decode's working memory,
// pixels x (bpp + extra) + 256 x width x bpp + fixed + variable, against codec_budget.
// Returns the length of the interleaved buffer, width x height x bpp.
Result<std::uint64_t> check_decoded_budget(std::uint32_t width, std::uint32_t height,
                                           const DecodeBudgetTerms& terms, const ImportLimits& limits);

// `length` zero bytes, or "Image allocation failed" when the memory cannot be had.
Result<std::vector<std::uint8_t>> zeroed_buffer(std::uint64_t length);

}  // namespace quib
