/*
 * Walks the chunk headers before the image data without reading any payload. It adds each chunk's
 * length plus 12 to a running total that must stay within the codec budget, and notes whether an
 * iCCP chunk occurs. It then seeks back, so the decoder reads the same bytes from the signature
 * on.
 */
#include "layer-photo/photo/png/png_prescan.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "layer-core/base/byte_reader.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Length and CRC around each chunk's type and data.
constexpr std::uint64_t kChunkFrame = 12;

struct ChunkHeader {
  std::uint32_t length = 0;
  std::span<const std::uint8_t> type;

  bool has_type(const char (&name)[5]) const { return std::memcmp(type.data(), name, 4) == 0; }
};

// The length and type in front of a chunk's data, read from `bytes`.
Result<ChunkHeader> parse_chunk_header(std::span<const std::uint8_t> bytes) {
  ByteReader fields(bytes);
  std::uint32_t length = TRY(fields.u32_be());
  return ChunkHeader{length, TRY(fields.take(4))};
}

Result<PngPrescan> scan_chunks(BufferedReader& input, std::uint64_t codec_budget) {
  PngPrescan scan;
  std::uint64_t total = 0;
  for (;;) {
    std::array<std::uint8_t, 8> bytes;
    TRY(input.read_exact(bytes));
    ChunkHeader header = TRY(parse_chunk_header(bytes));
    // The IDAT or IEND chunk that ends the scan is not counted.
    if (header.has_type("IDAT") || header.has_type("IEND")) return scan;
    // Example: a tEXt chunk of length 100 adds 112 bytes; checked_add fails the scan rather than
    // let the total wrap.
    auto sum = checked_add(total, std::uint64_t{header.length} + kChunkFrame);
    if (!sum || *sum > codec_budget) return fail(kPngMetadataOverBudget);
    total = *sum;
    // The extra 4 bytes skip the chunk's CRC.
    TRY(input.skip(std::uint64_t{header.length} + 4));
    scan.has_iccp = scan.has_iccp || header.has_type("iCCP");
  }
}

}  // namespace

Result<PngPrescan> prescan_png(BufferedReader& input, std::uint64_t codec_budget) {
  // The position is taken first so that the final seek restores it; on failure the input stays
  // wherever the scan stopped.
  std::uint64_t start = TRY(input.logical_position());
  std::array<std::uint8_t, 8> signature;
  TRY(input.read_exact(signature));
  if (signature != kPngSignature) return fail(kInvalidPngSignature);
  PngPrescan scan = TRY(scan_chunks(input, codec_budget));
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  return scan;
}

}  // namespace quib
