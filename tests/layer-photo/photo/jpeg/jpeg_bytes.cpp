/*
 * Builds JPEG, MPF and XMP byte strings for the tests from the shared byte helpers, taking each
 * length from its payload so that the segments stay consistent.
 */
#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

#include <string>

namespace quib::test {

Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload) {
  // The 16-bit length counts its own two bytes but not FF and the marker, hence payload size + 2.
  return concat({{0xFF, marker}, be16(static_cast<std::uint16_t>(payload.size() + 2)), payload});
}

Bytes app_segment(std::uint8_t marker, std::string_view prefix, const Bytes& rest) {
  return jpeg_segment(marker, concat({text_bytes(prefix), rest}));
}

Bytes jpeg_scan(const Bytes& entropy) {
  // An SOS header for one component with table byte 0, spectral range 0 to 63 and no
  // approximation; the entropy bytes follow with no length of their own.
  return concat({jpeg_segment(0xDA, {1, 1, 0x00, 0, 63, 0}), entropy});
}

Bytes jpeg_image(const std::vector<Bytes>& parts) {
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

Bytes jpeg_image(std::initializer_list<Bytes> parts) { return jpeg_image(std::vector<Bytes>(parts)); }

Bytes mpf_index(const std::vector<MpfTestEntry>& entries, bool big_endian) {
  auto u16 = [&](std::uint16_t v) { return big_endian ? be16(v) : le16(v); };
  auto u32 = [&](std::uint32_t v) { return big_endian ? be32(v) : le32(v); };
  auto count = static_cast<std::uint32_t>(entries.size());
  // 8-byte header, 2-byte entry count, three 12-byte entries and a 4-byte next-directory offset:
  // the entry table starts at 8 + 2 + 36 + 4 = 50.
  constexpr std::uint32_t kTableOffset = 8 + 2 + 3 * 12 + 4;
  // The 4-byte version text fits inline in its value field, while the entry table (16 bytes per
  // image) is stored at kTableOffset; the final zero ends the directory chain.
  Bytes out = concat({big_endian ? Bytes{'M', 'M', 0, 0x2A} : Bytes{'I', 'I', 0x2A, 0}, u32(8), u16(3),
                      u16(0xB000), u16(7), u32(4), text_bytes("0100"),
                      u16(0xB001), u16(4), u32(1), u32(count),
                      u16(0xB002), u16(7), u32(16 * count), u32(kTableOffset), u32(0)});
  for (const MpfTestEntry& entry : entries)
    out = concat({out, u32(entry.attribute), u32(entry.size), u32(entry.offset), u16(0), u16(0)});
  return out;
}

Bytes mpf_segment(const std::vector<MpfTestEntry>& entries, bool big_endian) {
  return app_segment(0xE2, std::string_view("MPF\0", 4), mpf_index(entries, big_endian));
}

Bytes xmp_segment(std::string_view packet) {
  // The string_view length of 29 keeps the NUL that ends the signature.
  return app_segment(0xE1, std::string_view("http://ns.adobe.com/xap/1.0/\0", 29), text_bytes(packet));
}

std::string hdrgm_packet(std::string_view attributes, std::string_view elements) {
  // The attributes go into the rdf:Description start tag as they stand, so a test can pass
  // malformed ones.
  return std::string(
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
             "<rdf:Description rdf:about=\"\" xmlns:hdrgm=\"http://ns.adobe.com/hdr-gain-map/1.0/\" ") +
         std::string(attributes) + ">" + std::string(elements) + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

}  // namespace quib::test
