#pragma once

#include <cstdint>
#include <optional>

namespace quib {

// The values of the Compression tag whose expansion is bounded.
namespace tiff_compression {
inline constexpr std::uint16_t kNone = 1;
inline constexpr std::uint16_t kLzw = 5;
inline constexpr std::uint16_t kAdobeDeflate = 8;
inline constexpr std::uint16_t kPackBits = 32773;
inline constexpr std::uint16_t kDeflate = 32946;
}  // namespace tiff_compression

// The most bytes a chunk of `stored` bytes can decode to under `compression` (saturating), or
// none for a compression whose expansion has no small bound (JPEG, LZMA, Zstandard, ...).
std::optional<std::uint64_t> tiff_chunk_decoded_bound(std::uint16_t compression, std::uint64_t stored);

}  // namespace quib
