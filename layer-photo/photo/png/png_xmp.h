#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quib {

// Largest XMP text inflated from a compressed iTXt chunk.
inline constexpr std::uint64_t kPngXmpInflateLimit = 67108864;

// The XMP packet of the first iTXt chunk whose keyword is exactly "XML:com.adobe.xmp", its
// text inflated when compressed. None when no chunk has the keyword, or when the first one
// that has it cannot be read, cannot be inflated or is not UTF-8; later chunks with the
// keyword are never consulted.
std::optional<std::vector<std::uint8_t>> png_xmp_packet(
    std::span<const std::vector<std::uint8_t>> international_texts);

}  // namespace quib
