/*
 * Tests parse_gainmap_jpeg_container on files built byte by byte: a primary JPEG carrying the
 * hdrgm XMP sign and an MPF index, followed by secondary JPEGs that the index points to.
 * gain_map_file works out the primary's final size before writing it so the index can hold true
 * offsets, and lets a case shift, resize, reorder or space out the listed images. One table checks
 * which secondary is taken as the gain map and the maximum read from it; the other checks that
 * each bad layout fails with its exact error text.
 */
#include "layer-photo/photo/jpeg/gainmap_jpeg_container.h"

#include <gtest/gtest.h>

#include <string>

#include "layer-photo/photo/gainmap/gainmap_xmp_values.h"
#include "layer-photo/photo/gainmap/iso21496_metadata.h"
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"
#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

namespace quib::gainmap_jpeg_container_test {
namespace {

using test::app_segment;
using test::be32;
using test::Bytes;
using test::concat;
using test::jpeg_image;
using test::jpeg_scan;
using test::MpfTestEntry;

// Each primary carries this packet; it has a version but no gain-map values.
const Bytes kSign = test::xmp_segment(test::hdrgm_packet(R"(hdrgm:Version="1.0")"));

Bytes hdrgm_image(std::string_view attributes) {
  return jpeg_image({test::xmp_segment(test::hdrgm_packet(attributes)), jpeg_scan()});
}

// ISO 21496-1 metadata of one channel: headrooms 0 and 1, gain 0 to max, gamma 1, no offsets.
Bytes iso_segment(std::uint32_t max, std::uint16_t minimum_version = 0) {
  // The record is a 16-bit minimum version, a 16-bit zero and one flag byte, then seven fractions
  // with denominator 1 whose numerators 0, 1, 0, max, 1, 0, 0 are, in that order, the values named
  // above.
  Bytes record = concat({test::be16(minimum_version), test::be16(0), {0x40}});
  for (std::uint32_t numerator : {0u, 1u, 0u, max, 1u, 0u, 0u}) record = concat({record, be32(numerator), be32(1)});
  // The string_view length of 28 keeps the closing NUL as part of the signature.
  return app_segment(0xE2, std::string_view("urn:iso:std:iso:ts:21496:-1\0", 28), record);
}

// kXmpMap reads a maximum of 2, kIsoMap 3, and kThumbnail carries no metadata, so the maximum a
// case reports shows which image was taken.
const Bytes kXmpMap = hdrgm_image(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="2")");
const Bytes kIsoMap = jpeg_image({iso_segment(3), jpeg_scan()});
const Bytes kThumbnail = jpeg_image({jpeg_scan()});

// A secondary image in the file, after `gap` filler bytes. The MPF index lists it at its place
// (moved by `offset_shift`) with its length, unless a size is given.
struct Secondary {
  Bytes image;
  std::size_t gap = 0;
  // Added to the true offset, to point the index at the wrong place.
  std::int64_t offset_shift = 0;
  // When set, it replaces the length written in the index, so a case can declare a size that ends
  // before or runs past the image.
  std::optional<std::uint32_t> size = std::nullopt;
};

// The primary image (the sign, any extra segments and an MPF index after SOI), then the
// secondary images; the index lists them in `listed` order (file order when empty).
Bytes gain_map_file(const std::vector<Secondary>& secondaries, const std::vector<Bytes>& extra_primary = {},
                    std::vector<std::size_t> listed = {}) {
  // The MPF segment's size depends only on its entry count, so placeholders (one per secondary
  // plus one for the primary) give the primary's final size before the real offsets are known.
  std::vector<MpfTestEntry> placeholder(secondaries.size() + 1);
  Bytes before_mpf = kSign;
  for (const Bytes& segment : extra_primary) before_mpf = concat({before_mpf, segment});
  // SOI (2 bytes), the segments, the MPF segment, the scan, then EOI (2 bytes).
  std::size_t primary_size = 2 + before_mpf.size() + test::mpf_segment(placeholder).size() + jpeg_scan().size() + 2;
  // MPF offsets count from the TIFF header inside the MPF segment: after SOI and the earlier
  // segments come that segment's marker and length (4 bytes) and its "MPF\0" prefix (4 bytes).
  std::int64_t header = static_cast<std::int64_t>(2 + before_mpf.size() + 4 + 4);
  std::vector<MpfTestEntry> placed;
  std::size_t at = primary_size;
  for (const Secondary& s : secondaries) {
    at += s.gap;
    auto offset = static_cast<std::uint32_t>(static_cast<std::int64_t>(at) - header + s.offset_shift);
    placed.push_back({0, s.size.value_or(static_cast<std::uint32_t>(s.image.size())), offset});
    at += s.image.size();
  }
  if (listed.empty())
    for (std::size_t i = 0; i < secondaries.size(); ++i) listed.push_back(i);
  // The first entry describes the primary itself, at offset 0 with its full size; its attribute
  // value is written as it stands.
  std::vector<MpfTestEntry> entries = {{0x030000, static_cast<std::uint32_t>(primary_size), 0}};
  for (std::size_t i : listed) entries.push_back(placed[i]);
  Bytes file = jpeg_image({before_mpf, test::mpf_segment(entries), jpeg_scan()});
  // Gap bytes are 0xEE, never 0xFF, so no marker can start inside a gap.
  for (const Secondary& s : secondaries) file = concat({file, Bytes(s.gap, 0xEE), s.image});
  return file;
}

// For every layout, the primary must run from the file's first byte to the end that the marker
// scan finds, and the gain map must begin with 0xFF and end with 0xD9, one whole secondary JPEG.
// In the "iso wins" case, the XMP packet's last attribute lacks its closing quote, yet the ISO
// maximum of 3 is still returned.
TEST(ParseGainMapJpegContainer, FindsTheImageThatCarriesMetadata) {
  struct Case {
    std::string name;
    Bytes file;
    float max;
  };
  std::vector<Case> cases = {
      {"hdrgm xmp", gain_map_file({{kXmpMap}}), 2},
      {"iso 21496-1", gain_map_file({{kIsoMap}}), 3},
      {"iso wins over xmp in one image",
       gain_map_file({{jpeg_image({test::xmp_segment(test::hdrgm_packet(R"(hdrgm:Version="1.0" hdrgm:Bad="x)")),
                                   iso_segment(3), jpeg_scan()})}}),
       3},
      {"after a thumbnail", gain_map_file({{kThumbnail}, {kXmpMap}}), 2},
      {"before a thumbnail", gain_map_file({{kXmpMap}, {kThumbnail}}), 2},
      {"after a gap", gain_map_file({{kXmpMap, 10}}), 2},
      {"an xmp packet without version is passed over",
       gain_map_file({{jpeg_image({test::xmp_segment(test::hdrgm_packet(R"(hdrgm:GainMapMax="9")")),
                                   test::xmp_segment(test::hdrgm_packet(R"(hdrgm:Version="1.0" hdrgm:GainMapMax="2")")),
                                   jpeg_scan()})}}),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GainMapJpegContainer> container = parse_gainmap_jpeg_container(c.file);
    ASSERT_TRUE(container.has_value()) << container.error();
    Result<JpegMarkerScan> primary = scan_jpeg_markers(c.file);
    EXPECT_EQ(container->primary.data(), c.file.data());
    EXPECT_EQ(container->primary.size(), primary->end_offset);
    EXPECT_EQ(container->metadata.gain_map_max[0], c.max);
    EXPECT_EQ(container->gain_map[0], 0xFF);
    EXPECT_EQ(container->gain_map[container->gain_map.size() - 1], 0xD9);
  }
}

TEST(ParseGainMapJpegContainer, RefusesWhatItCannotTrust) {
  const std::string invalid = kInvalidJpegGainMapMetadata;
  struct Case {
    std::string name;
    Bytes file;
    std::string text;
  };
  // Without an MPF segment there is no index of secondaries, a case with its own error text.
  Bytes without_mpf = jpeg_image({kSign, jpeg_scan()});
  // The extra MPF segment goes into before_mpf, so gain_map_file's offsets still count it.
  Bytes two_mpf = gain_map_file({{kXmpMap}}, {test::mpf_segment({{0x030000, 10, 0}})});
  // Overlap comes from an offset shift of -1, which starts the image one byte inside the primary.
  // "Past the end" declares one byte more than the file holds. A size one byte short cuts the
  // secondary before EOI, so its marker scan fails. A zero byte after EOI makes the listed size
  // run past EOI. Listing {1, 0} puts the later image first. iso_segment(3, 1) raises the minimum
  // version, and a maximum of 65 is out of range.
  std::vector<Case> cases = {
      {"no mpf index", without_mpf, kGainMapWithoutMpf},
      {"two mpf indexes", two_mpf, invalid},
      {"the primary only", gain_map_file({}), invalid},
      {"no image with metadata", gain_map_file({{kThumbnail}}), kMissingJpegGainMap},
      {"two gain maps", gain_map_file({{kXmpMap}, {kIsoMap}}), kMultipleJpegGainMaps},
      {"an image overlapping the primary", gain_map_file({{kXmpMap, 0, -1}}), invalid},
      {"an image past the end", gain_map_file({{kXmpMap, 0, 0, static_cast<std::uint32_t>(kXmpMap.size() + 1)}}),
       invalid},
      {"declared size ends before eoi",
       gain_map_file({{kXmpMap, 0, 0, static_cast<std::uint32_t>(kXmpMap.size() - 1)}}), "Invalid JPEG marker stream"},
      {"declared size runs past eoi", gain_map_file({{concat({kXmpMap, {0}})}}), invalid},
      {"images listed out of order", gain_map_file({{kThumbnail}, {kXmpMap}}, {}, {1, 0}), invalid},
      {"two iso segments", gain_map_file({{jpeg_image({iso_segment(3), iso_segment(3), jpeg_scan()})}}), invalid},
      {"iso of a newer version", gain_map_file({{jpeg_image({iso_segment(3, 1), jpeg_scan()})}}),
       kUnsupportedIsoGainMapVersion},
      {"iso out of range", gain_map_file({{jpeg_image({iso_segment(65), jpeg_scan()})}}), kInvalidGainMapMetadata},
      {"two xmp packets with metadata",
       gain_map_file({{jpeg_image({test::xmp_segment(test::hdrgm_packet(R"(hdrgm:Version="1.0")")),
                                   test::xmp_segment(test::hdrgm_packet(R"(hdrgm:Version="1.0")")), jpeg_scan()})}}),
       invalid},
      {"an xmp error", gain_map_file({{hdrgm_image(R"(hdrgm:Version="2.0")")}}), "Unsupported XMP gain-map version"},
      {"a broken primary", Bytes{0xFF, 0xD8, 0x00}, "Invalid JPEG marker stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<GainMapJpegContainer> container = parse_gainmap_jpeg_container(c.file);
    // Every case must fail with exactly the text given; many layouts share the generic invalid
    // text.
    ASSERT_FALSE(container.has_value());
    EXPECT_EQ(container.error(), c.text);
  }
}

}  // namespace
}  // namespace quib::gainmap_jpeg_container_test
