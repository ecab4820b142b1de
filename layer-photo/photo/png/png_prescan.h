#pragma once

#include <cstdint>

#include "layer-core/io/buffered_reader.h"

namespace quib {

inline constexpr char kInvalidPngSignature[] = "Invalid PNG signature";
inline constexpr char kPngMetadataOverBudget[] = "PNG metadata exceeds the codec budget";

// What the pre-scan learns of the chunks before the image data.
struct PngPrescan {
  bool has_iccp = false;
};

// Checks the signature and bounds everything before the first IDAT or IEND chunk: the
// chunks' lengths plus 12 bytes each must add up to at most `codec_budget`. Payloads are
// skipped (BufferedReader::skip): no read is made for them. Leaves the input at the photo's
// first byte.
Result<PngPrescan> prescan_png(BufferedReader& input, std::uint64_t codec_budget);

}  // namespace quib
