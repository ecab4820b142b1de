/*
 * Finds XMP among the collected iTXt chunks. It matches the keyword byte for byte, then walks the
 * remaining fields. The text is inflated only for compression flag 1 with method 0, and the result
 * must be valid UTF-8.
 */
#include "layer-photo/photo/png/png_xmp.h"

#include <algorithm>
#include <string_view>

#include "layer-photo/photo/png/png_inflate.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/utf8.h"

namespace quib {
namespace {

constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

bool is_xmp_keyword(std::span<const std::uint8_t> keyword) {
  // ranges::equal also compares lengths, so a keyword that only starts with the XMP keyword does
  // not match.
  return std::ranges::equal(keyword, kXmpKeyword, [](std::uint8_t a, char b) {
    return a == static_cast<std::uint8_t>(b);
  });
}

// The text of an iTXt chunk whose keyword has been read: compression flag and method,
// language tag, translated keyword, then the text.
std::optional<std::vector<std::uint8_t>> international_text(ByteReader fields) {
  std::optional<std::uint8_t> compressed = value_if_ok(fields.u8());
  std::optional<std::uint8_t> method = value_if_ok(fields.u8());
  // When the flag byte is missing the method byte is too, so checking method covers both. The
  // language tag and the translated keyword must each end in a zero byte.
  if (!method || !fields.take_until_zero() || !fields.take_until_zero()) return std::nullopt;
  std::span<const std::uint8_t> text = fields.take_rest();
  std::optional<std::vector<std::uint8_t>> result;
  // Any other flag, or flag 1 with another method, leaves result empty and so gives none.
  if (compressed == 0) {
    result.emplace(text.begin(), text.end());
  } else if (compressed == 1 && method == 0) {
    result = inflate_chunk_stream(text, kPngXmpInflateLimit);
  }
  if (!result || !is_valid_utf8(*result)) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> png_xmp_packet(
    std::span<const std::vector<std::uint8_t>> international_texts) {
  for (const auto& chunk : international_texts) {
    ByteReader fields(chunk);
    Result<std::span<const std::uint8_t>> keyword = fields.take_until_zero();
    // Returns at the first matching keyword even when its text cannot be read.
    if (keyword && is_xmp_keyword(*keyword)) return international_text(fields);
  }
  return std::nullopt;
}

}  // namespace quib
