#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "layer-photo/photo/jpeg/jpeg_decoder.h"

namespace quib {

inline constexpr char kJpegOverCodecBudget[] = "JPEG exceeds the codec memory budget; use a smaller image";
inline constexpr char kJpegImageDataMissing[] = "JPEG image data is missing";

// The decoder's working memory besides what its output takes.
inline constexpr std::uint64_t kJpegDecoderReserve = 2097152;

// An opened decoder and the budget left for its output.
struct BudgetedJpegDecoder {
  JpegDecoder decoder;
  std::uint64_t remaining = 0;
};

// Opens one image of a JPEG file of `file_size` bytes when the budget covers the file, three
// times the image's application segments and the decoder's reserve; what is left becomes the
// decoder's memory limit. An image whose first scan holds no entropy-coded byte is refused
// first: the decoder would fill the whole picture with gray. A scan that is merely cut short
// is decoded, its missing part filled so.
Result<BudgetedJpegDecoder> jpeg_open_with_budget(std::span<const std::uint8_t> image, std::uint64_t file_size,
                                                  std::uint64_t budget);

// The budget text followed by the decoder's own.
std::string jpeg_budget_error(std::string_view decoder_error);

}  // namespace quib
