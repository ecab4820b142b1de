#include "layer-photo/photo/tiff/tiff_chunk_bound.h"

#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

// PackBits: a repeat run of at most 128 equal bytes takes two stored bytes (its count and the
// byte); a literal run takes one stored byte more than it gives; a count of -128 gives nothing.
constexpr std::uint64_t kPackBitsExpansion = 128 / 2;

// LZW: the codes 256 and 257 are Clear and EOI, so the first code a stream defines is 258,
// standing for two bytes, and each code it defines after that stands for a code defined
// before (or a single byte) plus one byte: code 258 + i stands for at most i + 2 bytes. With
// 12-bit codes the last is 4095, standing for at most 4095 - 258 + 2 = 3839 bytes
// (4096 - 258 + 1). Every code takes at least 9 bits, so a chunk holds fewer codes than
// stored bytes, and each code gives at most 3839 bytes.
constexpr std::uint64_t kLzwExpansion = 4096 - 258 + 1;

// Deflate: the longest match, 258 bytes, takes at least two bits (a one-bit length code and a
// one-bit distance code), so a stored byte gives at most 4 x 258 bytes; literals, block
// headers and the stream's header and check value only lower the ratio.
constexpr std::uint64_t kDeflateExpansion = 4 * 258;

}  // namespace

std::optional<std::uint64_t> tiff_chunk_decoded_bound(std::uint16_t compression, std::uint64_t stored) {
  switch (compression) {
    case tiff_compression::kNone: return stored;
    case tiff_compression::kPackBits: return saturating_mul(stored, kPackBitsExpansion);
    case tiff_compression::kLzw: return saturating_mul(stored, kLzwExpansion);
    case tiff_compression::kAdobeDeflate:
    case tiff_compression::kDeflate: return saturating_mul(stored, kDeflateExpansion);
    default: return std::nullopt;
  }
}

}  // namespace quib
