/*
 * Checks what extract_jpeg_metadata gathers from the application segments of an image built with
 * jpeg_image: the resolution from JFIF or Exif, the Exif orientation, the first XMP packet, the
 * IPTC block inside Photoshop resources, the ICC profile joined from its chunks, the Adobe
 * transform, the verdict on an MPF index and a gain-map sign. The helpers above the tests build
 * each kind of segment byte by byte, Exif through the TIFF test block builder. Most tests are
 * tables of cases, and beyond single values they pin down which of several segments wins, when two
 * segments conflict and which error is reported when several apply.
 */
#include "layer-photo/photo/jpeg/jpeg_metadata.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "layer-photo/photo/jpeg/jpeg_icc_chunks.h"
#include "layer-photo/photo/jpeg/mpf_directory.h"
#include "tests/layer-photo/photo/ifd/tiff_test_block.h"
#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

namespace quib::jpeg_metadata_test {
namespace {

using test::app_segment;
using test::Bytes;
using test::concat;
using test::jpeg_image;
using test::jpeg_segment;
using test::text_bytes;

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr std::uint8_t kApp13 = 0xED;
constexpr std::uint8_t kApp14 = 0xEE;
// Explicit lengths keep the embedded zero bytes, which a bare literal would cut off at the first
// \0.
constexpr std::string_view kExif("Exif\0\0", 6);
constexpr std::string_view kIcc("ICC_PROFILE\0", 12);
constexpr std::string_view kPhotoshop("Photoshop 3.0\0", 14);
// The two namespaces searched for in the gain-map sign tests.
constexpr std::string_view kAdobeNamespace = "http://ns.adobe.com/hdr-gain-map/1.0/";
constexpr std::string_view kContainerNamespace = "http://ns.google.com/photos/1.0/gainmap/";

Bytes jfif(std::uint8_t units, std::uint16_t x, std::uint16_t y) {
  // Payload: version 1.02, the units byte, big-endian X and Y densities, then a zero thumbnail
  // width and height.
  return app_segment(kApp0, std::string_view("JFIF\0", 5), concat({{1, 2, units}, test::be16(x), test::be16(y), {0, 0}}));
}

// An Exif segment with IFD0 holding the given orientation (none when 0) and resolution, and
// the given bytes after the TIFF block.
Bytes exif(std::uint16_t orientation, std::uint32_t x_resolution = 0, std::uint16_t unit = 2, const Bytes& after = {}) {
  using namespace test;
  // IFD0 always holds the five-byte ASCII tag 271 ("Quib" and its NUL), so even orientation 0
  // without a resolution yields a readable TIFF block.
  std::vector<TestEntry> ifd0 = {entry(271, kAscii, 5, ascii("Quib"))};
  if (orientation) ifd0.push_back(entry(274, kShort, 1, kBig.u16s({orientation})));
  if (x_resolution) {
    // X (282) and Y (283) get the same rational x/1, and tag 296 holds the unit; the default 2
    // reads back as per inch.
    ifd0.push_back(entry(282, kRational, 1, kBig.u32s({x_resolution, 1})));
    ifd0.push_back(entry(283, kRational, 1, kBig.u32s({x_resolution, 1})));
    ifd0.push_back(entry(296, kShort, 1, kBig.u16s({unit})));
  }
  // `after` goes into the same segment behind the TIFF block, so it can hide text inside an Exif
  // segment.
  return app_segment(kApp1, kExif, concat({tiff_block(kBig, {ifd0}), after}));
}

Bytes icc_chunk(std::uint8_t number, std::uint8_t count, const Bytes& data) {
  // The chunk number and count precede the data; the cases below treat both as one-based.
  return app_segment(kApp2, kIcc, concat({{number, count}, data}));
}

Bytes adobe(std::uint8_t transform) {
  // Seven payload bytes with the transform last; a six-byte payload is refused as incomplete.
  return app_segment(kApp14, "Adobe", {0, 100, 0, 0, 0, 0, transform});
}

// Photoshop image resources: one block with its id, Pascal name and data.
Bytes resource_block(std::uint16_t id, const Bytes& data, std::string_view name = {}) {
  // The name's length byte plus the name is padded to an even size. The data is padded too, but
  // the stored size stays unpadded: name "nm" with data {1, 2, 3} gives 4 + 2 + 4 + 4 + 4 = 18
  // bytes.
  Bytes pascal = concat({{static_cast<std::uint8_t>(name.size())}, text_bytes(name)});
  if (pascal.size() % 2) pascal.push_back(0);
  Bytes padded = data;
  if (padded.size() % 2) padded.push_back(0);
  return concat({text_bytes("8BIM"), test::be16(id), pascal, test::be32(static_cast<std::uint32_t>(data.size())), padded});
}

Result<JpegMetadata> extract(std::initializer_list<Bytes> segments) {
  return extract_jpeg_metadata(jpeg_image(segments));
}

// The value-initialized resolution, expected whenever no segment supplies a density.
const ImageResolution kNoResolution{};

ImageResolution per_inch(std::uint32_t x, std::uint32_t y) {
  return {x, 1, y, 1, ResolutionUnit::PerInch};
}

TEST(ExtractJpegMetadata, GivesNothingForABareImage) {
  Result<JpegMetadata> metadata = extract_jpeg_metadata(Bytes{0xFF, 0xD8, 0xFF, 0xD9});
  ASSERT_TRUE(metadata.has_value());
  // A bare SOI and EOI leave every field empty.
  EXPECT_FALSE(metadata->icc_profile || metadata->orientation || metadata->adobe_transform);
  EXPECT_FALSE(metadata->metadata.exif || metadata->metadata.xmp || metadata->metadata.iptc);
  EXPECT_EQ(metadata->resolution, kNoResolution);
  EXPECT_FALSE(metadata->gain_map_sign);
}

TEST(ExtractJpegMetadata, PassesOnTheScanFailure) {
  // A scan failure comes back with its text unchanged.
  EXPECT_EQ(extract_jpeg_metadata(Bytes{0xFF, 0xD8, 0x00}).error(), "Invalid JPEG marker stream");
}

TEST(ExtractJpegMetadata, TakesTheResolutionFromExifElseFromJfif) {
  struct Case {
    std::string name;
    std::vector<Bytes> segments;
    ImageResolution resolution;
  };
  // A later JFIF replaces an earlier one, while units 0, unknown units or a zero density clear it.
  // A header with six bytes after its name is too short and is skipped. An Exif resolution beats
  // JFIF in either order, and Exif without one leaves JFIF in place.
  std::vector<Case> cases = {
      {"jfif without units", {jfif(0, 300, 300)}, kNoResolution},
      {"jfif per inch", {jfif(1, 300, 150)}, per_inch(300, 150)},
      {"jfif per centimetre", {jfif(2, 100, 100)}, {100, 1, 100, 1, ResolutionUnit::PerCentimetre}},
      {"a later jfif replaces an earlier one", {jfif(1, 300, 300), jfif(1, 72, 72)}, per_inch(72, 72)},
      {"unknown units clear an earlier density", {jfif(1, 300, 300), jfif(3, 72, 72)}, kNoResolution},
      {"a zero density clears an earlier one", {jfif(1, 300, 300), jfif(1, 0, 72)}, kNoResolution},
      {"a short header leaves an earlier one",
       {jfif(1, 300, 300), app_segment(kApp0, std::string_view("JFIF\0", 5), {1, 2, 3, 4, 5, 6})},
       per_inch(300, 300)},
      {"exif wins over jfif", {jfif(1, 300, 300), exif(1, 96)}, per_inch(96, 96)},
      {"exif without a resolution leaves jfif", {exif(1), jfif(1, 300, 300)}, per_inch(300, 300)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract_jpeg_metadata(jpeg_image(c.segments));
    ASSERT_TRUE(metadata.has_value()) << metadata.error();
    EXPECT_EQ(metadata->resolution, c.resolution);
  }
}

TEST(ExtractJpegMetadata, RequiresExifSegmentsToAgree) {
  struct Case {
    std::string name;
    std::vector<Bytes> segments;
    std::optional<std::uint16_t> orientation;
    std::string text = {};
  };
  // An Exif block without orientation reads as 1. Absence in one segment and presence in another
  // conflict, as do different resolutions or units, but a segment without a resolution agrees with
  // one that has it. An unreadable Exif segment fails the whole extraction even when a good one
  // follows.
  std::vector<Case> cases = {
      {"no exif", {}, std::nullopt},
      {"exif without an orientation", {exif(0)}, 1},
      {"orientation 6", {exif(6)}, 6},
      {"the same orientation twice", {exif(6), exif(6)}, 6},
      {"none, then 6", {exif(0), exif(6)}, std::nullopt, "Conflicting JPEG EXIF orientations"},
      {"different resolutions", {exif(1, 300), exif(1, 72)}, std::nullopt, "Conflicting JPEG EXIF resolutions"},
      {"resolutions in different units", {exif(1, 300, 2), exif(1, 300, 3)}, std::nullopt,
       "Conflicting JPEG EXIF resolutions"},
      {"one resolution, then none", {exif(1, 300), exif(1)}, 1},
      {"an orientation out of range", {exif(9)}, std::nullopt, "Invalid EXIF orientation"},
      {"an unreadable segment still counts", {app_segment(kApp1, kExif, {1, 2, 3}), exif(1)}, std::nullopt,
       "Invalid EXIF metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract_jpeg_metadata(jpeg_image(c.segments));
    if (!c.text.empty()) {
      ASSERT_FALSE(metadata.has_value());
      EXPECT_EQ(metadata.error(), c.text);
      continue;
    }
    ASSERT_TRUE(metadata.has_value()) << metadata.error();
    EXPECT_EQ(metadata->orientation, c.orientation);
    // Orientation defaults to 1 whenever an Exif block is read, so in these cases the block's
    // presence tracks the orientation's.
    EXPECT_EQ(metadata->metadata.exif.has_value(), c.orientation.has_value());
  }
}

TEST(ExtractJpegMetadata, KeepsTheFirstXmpPacket) {
  std::string first = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>";
  std::string second = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><second/></x:xmpmeta>";
  Result<JpegMetadata> metadata = extract({test::xmp_segment(first), test::xmp_segment(second)});
  ASSERT_TRUE(metadata.has_value());
  ASSERT_TRUE(metadata->metadata.xmp.has_value());
  // The first packet is kept byte for byte; the second is dropped.
  EXPECT_EQ(*metadata->metadata.xmp->content->bytes(), text_bytes(first));
  // An empty first packet is taken, and leaves the photo without XMP.
  metadata = extract({test::xmp_segment(""), test::xmp_segment(second)});
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->metadata.xmp.has_value());
}

TEST(ExtractJpegMetadata, SetsTheGainMapSign) {
  struct Case {
    std::string name;
    Bytes segment;
    bool sign;
  };
  // A namespace anywhere in an APP1 counts, except inside an Exif segment or when cut short; the
  // cut copy lacks only the final '/'. The ISO identifier counts only in an APP2, even without its
  // zero byte, but not when it is shorter.
  std::vector<Case> cases = {
      {"gain-map namespace in the xmp packet", test::xmp_segment(std::string(kAdobeNamespace)), true},
      {"container namespace in another app1", app_segment(kApp1, kContainerNamespace), true},
      {"namespace anywhere in an app1", app_segment(kApp1, "other", text_bytes(kAdobeNamespace)), true},
      {"namespace cut short", app_segment(kApp1, kAdobeNamespace.substr(0, 36)), false},
      {"namespace inside an exif segment", exif(1, 0, 2, text_bytes(kAdobeNamespace)), false},
      {"namespace in an app2", app_segment(kApp2, "x", text_bytes(kAdobeNamespace)), false},
      {"iso identifier without its zero byte", app_segment(kApp2, "urn:iso:std:iso:ts:21496:-1"), true},
      {"iso identifier cut short", app_segment(kApp2, "urn:iso:std:iso:ts:21496:"), false},
      {"iso identifier in an app1", app_segment(kApp1, "urn:iso:std:iso:ts:21496:-1"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract({c.segment});
    ASSERT_TRUE(metadata.has_value()) << metadata.error();
    EXPECT_EQ(metadata->gain_map_sign, c.sign);
  }
  // A second packet is not the photo's XMP but is searched all the same.
  Result<JpegMetadata> metadata =
      extract({test::xmp_segment("<a/>"), test::xmp_segment(std::string(kContainerNamespace))});
  ASSERT_TRUE(metadata.has_value());
  EXPECT_TRUE(metadata->gain_map_sign);
}

TEST(ExtractJpegMetadata, JoinsIccChunksInAscendingNumber) {
  struct Case {
    std::string name;
    std::vector<Bytes> segments;
    std::string result;
  };
  // Chunks are joined by number, whatever their order. A duplicate number, a count of 0, a number
  // of 0 or above the count, or a changed count is a conflict, and a payload without its number is
  // incomplete. Completeness is judged only after the last segment, so an earlier failure in
  // another segment is reported first.
  std::vector<Case> cases = {
      {"two of two, then one of two", {icc_chunk(2, 2, text_bytes("BB")), icc_chunk(1, 2, text_bytes("A"))}, "ABB"},
      {"three out of order",
       {icc_chunk(3, 3, text_bytes("C")), icc_chunk(1, 3, text_bytes("A")), icc_chunk(2, 3, text_bytes("B"))}, "ABC"},
      {"one of two only", {icc_chunk(1, 2, text_bytes("A"))}, kIncompleteJpegIccProfile},
      {"one of two twice", {icc_chunk(1, 2, text_bytes("A")), icc_chunk(1, 2, text_bytes("A"))},
       kConflictingJpegIccChunks},
      {"count 0", {icc_chunk(0, 0, text_bytes("A"))}, kConflictingJpegIccChunks},
      {"number 0", {icc_chunk(0, 1, text_bytes("A"))}, kConflictingJpegIccChunks},
      {"number above the count", {icc_chunk(3, 2, text_bytes("A"))}, kConflictingJpegIccChunks},
      {"the count changes", {icc_chunk(1, 2, text_bytes("A")), icc_chunk(2, 3, text_bytes("B"))},
       kConflictingJpegIccChunks},
      {"no chunk number", {app_segment(kApp2, kIcc, {1})}, kIncompleteJpegIccChunk},
      {"a failure before the last chunk wins over completeness",
       {icc_chunk(1, 3, text_bytes("A")), app_segment(kApp14, "Adobe", {1})}, "Incomplete JPEG Adobe marker"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract_jpeg_metadata(jpeg_image(c.segments));
    if (!metadata) {
      EXPECT_EQ(metadata.error(), c.result);
      continue;
    }
    ASSERT_TRUE(metadata->icc_profile.has_value());
    EXPECT_EQ(*metadata->icc_profile, text_bytes(c.result));
  }
}

TEST(ExtractJpegMetadata, JudgesTheMpfIndexAfterTheLastSegment) {
  // The case names show each entry as a type, a size and an offset; every accepted index starts
  // with type 0x030000 at offset 0.
  Bytes thumbnails = test::mpf_segment({{0x030000, 4000, 0}, {0x010001, 500, 3000}, {0x010002, 900, 3500}});
  Bytes second_picture = test::mpf_segment({{0x030000, 4000, 0}, {0x000000, 500, 3000}});
  Bytes primary_elsewhere = test::mpf_segment({{0x030000, 4000, 8}, {0x010001, 500, 3000}});
  Bytes primary_not_baseline = test::mpf_segment({{0x010001, 4000, 0}});
  Bytes thumbnail_at_zero = test::mpf_segment({{0x030000, 4000, 0}, {0x010001, 500, 0}});
  Bytes tiny_thumbnail = test::mpf_segment({{0x030000, 4000, 0}, {0x010001, 3, 3000}});
  Bytes broken = app_segment(kApp2, std::string_view("MPF\0", 4), {'M', 'M'});
  const std::string multiple = kMultiPictureJpeg;
  struct Case {
    std::string name;
    std::vector<Bytes> segments;
    std::string text;
  };
  // The verdict waits for the last segment: a gain-map sign before or after the index lifts the
  // refusal, and the last index decides. A refusal is reported before the incomplete ICC profile.
  std::vector<Case> cases = {
      {"primary and large thumbnails", {thumbnails}, ""},
      {"a second picture", {second_picture}, multiple},
      {"a second picture in a gain-map file", {second_picture, app_segment(kApp1, kAdobeNamespace)}, ""},
      {"the gain-map sign after the index", {app_segment(kApp2, "urn:iso:std:iso:ts:21496:-1"), second_picture}, ""},
      {"primary not at offset 0", {primary_elsewhere}, multiple},
      {"primary of another type", {primary_not_baseline}, multiple},
      {"thumbnail at offset 0", {thumbnail_at_zero}, multiple},
      {"an image below 4 bytes", {tiny_thumbnail}, kInvalidJpegMpfDirectory},
      {"an unreadable index", {broken}, kInvalidJpegMpfDirectory},
      {"a later index replaces the refusal", {second_picture, thumbnails}, ""},
      {"a later index brings the refusal", {thumbnails, second_picture}, multiple},
      {"the refusal before incompleteness", {icc_chunk(1, 2, {}), second_picture}, multiple},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract_jpeg_metadata(jpeg_image(c.segments));
    if (c.text.empty()) {
      EXPECT_TRUE(metadata.has_value()) << metadata.error();
    } else {
      EXPECT_EQ(metadata.error(), c.text);
    }
  }
}

TEST(ExtractJpegMetadata, ReadsTheAdobeTransform) {
  // Repeated equal transforms agree; different ones conflict.
  Result<JpegMetadata> metadata = extract({adobe(2), adobe(2)});
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->adobe_transform, 2);
  EXPECT_EQ(extract({adobe(0), adobe(1)}).error(), kConflictingJpegAdobeTransforms);
  EXPECT_EQ(extract({app_segment(kApp14, "Adobe", {0, 100, 0, 0, 0, 0})}).error(), kIncompleteJpegAdobeMarker);
  // Another APP14, or "Adobe" in another segment, is not an Adobe segment.
  metadata = extract({app_segment(kApp14, "Adob"), app_segment(kApp13, "Adobe", {1})});
  ASSERT_TRUE(metadata.has_value());
  EXPECT_FALSE(metadata->adobe_transform.has_value());
}

TEST(ExtractJpegMetadata, TakesTheIptcBlockFromPhotoshopResources) {
  Bytes iptc = {0x1C, 0x02, 0x19, 0x00, 0x03, 'a', 'b', 'c'};
  Bytes caption = resource_block(0x03F0, {1, 2, 3}, "nm");
  // The blocks are 18, 20 and 14 bytes, 52 in all. Only the first IPTC block is taken; the {9, 9}
  // block after it is ignored.
  Bytes both = concat({caption, resource_block(0x0404, iptc), resource_block(0x0404, {9, 9})});
  struct Case {
    std::string name;
    std::vector<Bytes> segments;
    std::optional<Bytes> iptc;
  };
  // A cut at byte 9 falls inside the first block's header, yet the walk joins the segments.
  // Dropping the last 18 bytes removes the 14-byte final block and 4 bytes of the IPTC data, so
  // that block no longer fits.
  std::vector<Case> cases = {
      {"after another block", {app_segment(kApp13, kPhotoshop, both)}, iptc},
      {"blocks split across segments",
       {app_segment(kApp13, kPhotoshop, Bytes(both.begin(), both.begin() + 9)),
        app_segment(kApp13, kPhotoshop, Bytes(both.begin() + 9, both.end()))},
       iptc},
      {"a block that is not 8BIM ends the walk",
       {app_segment(kApp13, kPhotoshop, concat({text_bytes("8BIX"), Bytes(8), resource_block(0x0404, iptc)}))},
       std::nullopt},
      {"data that does not fit", {app_segment(kApp13, kPhotoshop, Bytes(both.begin(), both.end() - 18))},
       std::nullopt},
      {"another segment name", {app_segment(kApp13, "Photoshop 2.5", both)}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMetadata> metadata = extract_jpeg_metadata(jpeg_image(c.segments));
    ASSERT_TRUE(metadata.has_value()) << metadata.error();
    ASSERT_EQ(metadata->metadata.iptc.has_value(), c.iptc.has_value());
    if (c.iptc) {
      EXPECT_EQ(*metadata->metadata.iptc->content->bytes(), *c.iptc);
    }
  }
}

}  // namespace
}  // namespace quib::jpeg_metadata_test
