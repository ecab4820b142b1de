/*
 * Finds the XMP packet among a PNG's iTXt chunk bodies. The first chunk whose keyword is the XMP
 * keyword is split into its fields, and its text is inflated when flagged as compressed. The text
 * is returned only if it is well-formed UTF-8.
 */
#include "layer-color/photo/png/png_xmp.h"

#include <algorithm>
#include <string_view>

#include "layer-color/photo/png/png_inflate.h"

namespace quib {
namespace {

constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";

// The bytes up to the next zero byte, and what follows that byte; none without a zero byte.
std::optional<std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>>> split_at_zero(
    std::span<const std::uint8_t> bytes) {
  auto zero = std::ranges::find(bytes, 0);
  if (zero == bytes.end()) return std::nullopt;
  std::size_t at = static_cast<std::size_t>(zero - bytes.begin());
  // Example: "ab", a zero byte, then "cd" gives "ab" and "cd"; the zero byte belongs to neither.
  return std::pair{bytes.first(at), bytes.subspan(at + 1)};
}

bool is_xmp_keyword(std::span<const std::uint8_t> keyword) {
  return std::ranges::equal(keyword, kXmpKeyword, [](std::uint8_t a, char b) {
    return a == static_cast<std::uint8_t>(b);
  });
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::span<const std::uint8_t> text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::uint8_t lead = text[i];
    std::size_t extra;
    std::uint32_t minimum;
    std::uint32_t code;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, minimum = 0x10000, code = lead & 0x07;
    } else {
      return false;
    }
    // The lead byte needs `extra` more bytes after it, so a two-byte lead as the final byte fails.
    if (text.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if (!is_continuation(text[i + k])) return false;
      // Example: C3 A9 starts with code 0x03 and becomes 0x03 << 6 | 0x29 = 0xE9, which meets the
      // two-byte minimum 0x80. C0 80 gives 0 and is refused as overlong.
      code = code << 6 | (text[i + k] & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The text of an iTXt chunk whose keyword has been read: compression flag and method,
// language tag, translated keyword, then the text.
std::optional<std::vector<std::uint8_t>> international_text(std::span<const std::uint8_t> rest) {
  if (rest.size() < 2) return std::nullopt;
  std::uint8_t compressed = rest[0];
  std::uint8_t method = rest[1];
  auto language = split_at_zero(rest.subspan(2));
  if (!language) return std::nullopt;
  auto translated = split_at_zero(language->second);
  if (!translated) return std::nullopt;
  std::span<const std::uint8_t> text = translated->second;
  std::optional<std::vector<std::uint8_t>> result;
  // Flag 0 keeps the text as stored. Flag 1 needs method 0 and inflates under kPngXmpInflateLimit.
  // Any other flag or method gives no packet.
  if (compressed == 0) {
    result.emplace(text.begin(), text.end());
  } else if (compressed == 1 && method == 0) {
    result = inflate_chunk_stream(text, kPngXmpInflateLimit);
  }
  if (!result || !is_utf8(*result)) return std::nullopt;
  return result;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> png_xmp_packet(
    std::span<const std::vector<std::uint8_t>> international_texts) {
  for (const auto& chunk : international_texts) {
    auto keyword = split_at_zero(chunk);
    // Only the first XMP iTXt is tried; if its text is malformed the result is empty, even when a
    // later chunk holds a valid packet.
    if (keyword && is_xmp_keyword(keyword->first)) return international_text(keyword->second);
  }
  return std::nullopt;
}

}  // namespace quib
