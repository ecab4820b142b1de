#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "tests/support/byte_builders.h"

// Hand-made JPEG byte streams for the marker, metadata and container tests: they pass the
// marker scan but hold no picture a decoder could read.
namespace quib::test {

// A marker segment: FF, the marker, the length and the payload.
Bytes jpeg_segment(std::uint8_t marker, const Bytes& payload);
// An application segment whose payload is the prefix followed by the rest.
Bytes app_segment(std::uint8_t marker, std::string_view prefix, const Bytes& rest = {});
// A scan header for one component followed by entropy-coded bytes.
Bytes jpeg_scan(const Bytes& entropy = {0x12, 0x34});
// SOI, the parts in order, EOI.
Bytes jpeg_image(std::initializer_list<Bytes> parts);
Bytes jpeg_image(const std::vector<Bytes>& parts);

// One entry of an MPF index.
struct MpfTestEntry {
  std::uint32_t attribute = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
};

// The MPF header and index directory (what follows "MPF\0"), big- or little-endian, with a
// version tag, the image count and the entry table.
Bytes mpf_index(const std::vector<MpfTestEntry>& entries, bool big_endian = true);
// An APP2 MPF segment holding that index.
Bytes mpf_segment(const std::vector<MpfTestEntry>& entries, bool big_endian = true);

// The XMP APP1 signature with a packet.
Bytes xmp_segment(std::string_view packet);

// An XMP packet whose description carries the given hdrgm attributes and, after them, the
// given elements as they stand.
std::string hdrgm_packet(std::string_view attributes, std::string_view elements = {});

}  // namespace quib::test
