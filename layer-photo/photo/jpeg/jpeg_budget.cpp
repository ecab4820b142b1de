/*
 * Charges a JPEG against a codec memory budget before decoding: the file, three times its
 * application segment bytes and a fixed reserve. The remainder becomes the decoder's limit and is
 * returned with it.
 */
#include "layer-photo/photo/jpeg/jpeg_budget.h"

#include "layer-core/base/checked_math.h"

namespace quib {

Result<BudgetedJpegDecoder> jpeg_open_with_budget(std::span<const std::uint8_t> image, std::uint64_t file_size,
                                                  std::uint64_t budget) {
  JpegMarkerScan scan = TRY(scan_jpeg_markers(image));
  if (scan.first_scan_empty) return fail(kJpegImageDataMissing);
  std::uint64_t segment_bytes = 0;
  for (const JpegSegment& segment : scan.segments) segment_bytes = saturating_add(segment_bytes, segment.length);
  // Example: a 1000000-byte file with 30000 segment bytes needs 1000000 + 90000 + 2097152 =
  // 3187152; saturating sums make an overflow fail the check below.
  std::uint64_t need =
      saturating_add(saturating_add(file_size, saturating_mul<std::uint64_t>(3, segment_bytes)), kJpegDecoderReserve);
  if (budget < need) return fail(kJpegOverCodecBudget);
  std::uint64_t remaining = budget - need;
  JpegDecoder decoder = TRY(JpegDecoder::open(image, scan.frame, remaining));
  return BudgetedJpegDecoder{.decoder = std::move(decoder), .remaining = remaining};
}

std::string jpeg_budget_error(std::string_view decoder_error) {
  return std::string(kJpegOverCodecBudget) + ": " + std::string(decoder_error);
}

}  // namespace quib
