/*
 * Tests png_xmp_packet, which is given iTXt chunk bodies and returns the text of the first one
 * whose keyword is exactly XML:com.adobe.xmp, inflating it when it is compressed, or nothing. The
 * first matching chunk decides: when it cannot be read, later valid packets are not consulted.
 * Inflation is capped at kPngXmpInflateLimit bytes, and that many exactly is still accepted.
 */
#include "layer-photo/photo/png/png_xmp.h"

#include <gtest/gtest.h>

#include "tests/support/png_bytes.h"

namespace quib::png_xmp_test {
namespace {

using test::Bytes;

// Holds a two-byte UTF-8 character, so the valid packet is not plain ASCII.
const Bytes kPacket = test::text_bytes("<x:xmpmeta xmlns:x='adobe:ns:meta/'>caf\xC3\xA9</x:xmpmeta>");

Bytes itxt(const std::string& keyword, const Bytes& text, bool compressed = false) {
  Bytes body = compressed ? test::zlib_compress(text) : text;
  // The iTXt body: keyword, null, compression flag, compression method 0, language "en" and its
  // null, an empty translated keyword with its null, then the text.
  return test::concat({test::text_bytes(keyword), {0, static_cast<std::uint8_t>(compressed), 0, 'e', 'n', 0, 0}, body});
}

TEST(PngXmpPacket, TakesTheFirstChunkWithTheExactKeyword) {
  // The keyword with an extra X and "Comment" do not match; of the two exact matches the first is
  // returned, not "2nd".
  std::vector<Bytes> chunks = {itxt("XML:com.adobe.xmpX", test::text_bytes("no")), itxt("Comment", kPacket),
                               itxt("XML:com.adobe.xmp", kPacket), itxt("XML:com.adobe.xmp", test::text_bytes("2nd"))};
  EXPECT_EQ(png_xmp_packet(chunks), kPacket);
}

TEST(PngXmpPacket, InflatesACompressedText) {
  std::vector<Bytes> chunks = {itxt("XML:com.adobe.xmp", kPacket, true)};
  EXPECT_EQ(png_xmp_packet(chunks), kPacket);
}

TEST(PngXmpPacket, AFirstPacketThatCannotBeReadLeavesNoXmp) {
  Bytes damaged = itxt("XML:com.adobe.xmp", kPacket, true);
  damaged.resize(damaged.size() - 5);
  Bytes not_utf8 = itxt("XML:com.adobe.xmp", test::text_bytes("<x>\xC3</x>"));
  Bytes surrogate = itxt("XML:com.adobe.xmp", test::text_bytes("\xED\xA0\x80"));
  Bytes overlong = itxt("XML:com.adobe.xmp", test::text_bytes("\xC0\xAF"));
  Bytes no_language_end = test::concat({test::text_bytes("XML:com.adobe.xmp"), {0, 0, 0, 'e', 'n'}});
  // Each damaged first chunk comes before a valid packet, and still no XMP results.
  for (const auto& [name, first] : {std::pair{"damaged", damaged}, std::pair{"not UTF-8", not_utf8},
                                    std::pair{"surrogate", surrogate}, std::pair{"overlong", overlong},
                                    std::pair{"no language end", no_language_end}}) {
    SCOPED_TRACE(name);
    std::vector<Bytes> chunks = {first, itxt("XML:com.adobe.xmp", kPacket)};
    EXPECT_FALSE(png_xmp_packet(chunks).has_value());
  }
}

TEST(PngXmpPacket, StopsInflatingAtTheLimit) {
  // Spaces compress well, so the small chunk inflates to one byte over the limit and is refused;
  // one space fewer inflates to exactly the limit.
  Bytes huge(kPngXmpInflateLimit + 1, ' ');
  std::vector<Bytes> over = {itxt("XML:com.adobe.xmp", huge, true)};
  EXPECT_FALSE(png_xmp_packet(over).has_value());
  huge.pop_back();
  std::vector<Bytes> at_limit = {itxt("XML:com.adobe.xmp", huge, true)};
  EXPECT_EQ(png_xmp_packet(at_limit).value().size(), kPngXmpInflateLimit);
}

}  // namespace
}  // namespace quib::png_xmp_test
