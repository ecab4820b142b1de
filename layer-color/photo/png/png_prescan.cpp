/*
 * Walks a PNG's chunk headers from its signature up to the first IDAT or IEND without reading
 * their data. It fails when the bytes those chunks take exceed the codec budget, notes whether an
 * iCCP chunk is present, and then seeks the input back to where the photo started.
 */
#include "layer-color/photo/png/png_prescan.h"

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

bool has_type(const std::array<std::uint8_t, 8>& header, const char (&type)[5]) {
  return std::memcmp(header.data() + 4, type, 4) == 0;
}

Result<PngPrescan> scan_chunks(BufferedReader& input, std::uint64_t codec_budget) {
  PngPrescan scan;
  std::uint64_t total = 0;
  for (;;) {
    std::array<std::uint8_t, 8> header;
    TRY(input.read_exact(header));
    if (has_type(header, "IDAT") || has_type(header, "IEND")) return scan;
    std::uint32_t length = load_u32_be(header.data());
    // Each chunk counts its data plus 12 framing bytes: an IHDR of length 13 adds 25.
    auto sum = checked_add(total, std::uint64_t{length} + kChunkFrame);
    if (!sum || *sum > codec_budget) return fail(kPngMetadataOverBudget);
    total = *sum;
    // Skips the data and the 4-byte CRC; the 8 bytes already read covered the length and type.
    TRY(input.seek(SeekOrigin::Current, std::int64_t{length} + 4));
    scan.has_iccp = scan.has_iccp || has_type(header, "iCCP");
  }
}

}  // namespace

Result<PngPrescan> prescan_png(BufferedReader& input, std::uint64_t codec_budget) {
  std::uint64_t start = TRY(input.logical_position());
  std::array<std::uint8_t, 8> signature;
  TRY(input.read_exact(signature));
  if (signature != kPngSignature) return fail(kInvalidPngSignature);
  PngPrescan scan = TRY(scan_chunks(input, codec_budget));
  // Going back to the start lets the decoder read the signature again.
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(start)));
  return scan;
}

}  // namespace quib
