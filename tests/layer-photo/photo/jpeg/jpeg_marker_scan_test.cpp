/*
 * Feeds byte buffers built with the jpeg_bytes helpers to scan_jpeg_markers and checks either its
 * error constant or the fields of the JpegMarkerScan it returns. jpeg_image puts segments between
 * an SOI and an EOI, jpeg_scan makes a scan header followed by entropy-coded bytes, and
 * jpeg_segment makes a marker with its length field. The tests cover where the walk stops, which
 * bytes it accepts between segments and inside scans, the application segments it lists as views
 * into the caller's buffer, the limits on scans and segments, whether the first scan carries
 * entropy-coded bytes, and which frame header it reads.
 */
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/layer-photo/photo/jpeg/jpeg_bytes.h"

namespace quib::jpeg_marker_scan_test {
namespace {

using test::Bytes;
using test::concat;
using test::jpeg_image;
using test::jpeg_scan;
using test::jpeg_segment;

// One buffer and what the scan should give for it.
struct ScanCase {
  std::string name;
  Bytes bytes;
  // The end offset, or 0 when the scan fails with `text`.
  std::uint64_t end_offset = 0;
  // Compared only when end_offset is 0; a real scan never ends there, since even the shortest
  // image ends at 4.
  std::string text = {};
};

TEST(ScanJpegMarkers, WalksTheMarkerStreamUpToTheFirstEoi) {
  const Bytes soi = {0xFF, 0xD8};
  const Bytes eoi = {0xFF, 0xD9};
  const Bytes scan = jpeg_scan();
  // SOI, one scan and EOI: the offset just past that EOI.
  const std::uint64_t scan_end = 2 + scan.size() + 2;
  // The walk stops at the first EOI and ignores what follows, so trailing bytes still end at 4.
  // Between segments, fill bytes and TEM are skipped, while FF 00, RST and a second SOI are
  // refused. Inside a scan, stuffing, restarts, TEM and fill are all taken, up to and including
  // the EOI, which gives 2 + scan + 12. The last success adds a DHT of 2 marker, 2 length and 2
  // data bytes, hence scan_end + scan + 6.
  std::vector<ScanCase> cases = {
      {"soi and eoi only", {0xFF, 0xD8, 0xFF, 0xD9}, 4},
      {"empty", {}, 0, kInvalidJpegSignature},
      {"one byte", {0xFF}, 0, kInvalidJpegSignature},
      {"no soi", {0xFF, 0xD9, 0xFF, 0xD9}, 0, kInvalidJpegSignature},
      {"stray byte after soi", {0xFF, 0xD8, 0x00, 0xFF, 0xD9}, 0, kInvalidJpegMarkerStream},
      {"ends after soi", soi, 0, kInvalidJpegMarkerStream},
      {"ends in fill bytes", {0xFF, 0xD8, 0xFF, 0xFF}, 0, kInvalidJpegMarkerStream},
      {"trailing bytes after eoi", {0xFF, 0xD8, 0xFF, 0xD9, 0x00, 0x17, 0xFF, 0xD8}, 4},
      {"fill bytes between segments", {0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9}, 6},
      {"tem between segments", {0xFF, 0xD8, 0xFF, 0x01, 0xFF, 0xD9}, 6},
      {"tem at the end", {0xFF, 0xD8, 0xFF, 0x01}, 0, kInvalidJpegMarkerStream},
      {"ff 00 between segments", {0xFF, 0xD8, 0xFF, 0x00, 0xFF, 0xD9}, 0, kInvalidJpegMarkerStream},
      {"rst between segments", {0xFF, 0xD8, 0xFF, 0xD3, 0xFF, 0xD9}, 0, kInvalidJpegMarkerStream},
      {"second soi", {0xFF, 0xD8, 0xFF, 0xD8, 0xFF, 0xD9}, 0, kInvalidJpegMarkerStream},
      {"segment length below 2", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01, 0xFF, 0xD9}, 0, kInvalidJpegMarkerStream},
      {"segment length missing", {0xFF, 0xD8, 0xFF, 0xFE, 0x00}, 0, kInvalidJpegMarkerStream},
      {"segment past the end", {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x08, 0x41, 0x42}, 0, kInvalidJpegMarkerStream},
      {"empty segment", jpeg_image({jpeg_segment(0xFE, {})}), 8},
      {"scan with stuffing, restarts, tem and fill",
       concat({soi, scan, {0x55, 0xFF, 0x00, 0x66, 0xFF, 0xD3, 0x77, 0xFF, 0x01, 0xFF, 0xFF, 0xD9}}),
       2 + scan.size() + 12},
      {"scan without eoi", concat({soi, scan, {0x55, 0xFF, 0x00}}), 0, kInvalidJpegMarkerStream},
      {"scan ending in fill bytes", concat({soi, scan, {0x55, 0xFF, 0xFF}}), 0, kInvalidJpegMarkerStream},
      {"scan right at the end", concat({soi, jpeg_scan({})}), 0, kInvalidJpegMarkerStream},
      {"soi inside a scan", concat({soi, scan, {0xFF, 0xD8, 0xFF, 0xD9}}), 0, kInvalidJpegMarkerStream},
      {"tables and a second scan after a scan", concat({soi, scan, jpeg_segment(0xC4, {1, 2}), scan, eoi}),
       scan_end + scan.size() + 6},
      {"stray byte after a segment that follows a scan",
       concat({soi, scan, jpeg_segment(0xC4, {1, 2}), {0x00}, eoi}), 0, kInvalidJpegMarkerStream},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    Result<JpegMarkerScan> scanned = scan_jpeg_markers(c.bytes);
    if (c.end_offset == 0) {
      ASSERT_FALSE(scanned.has_value());
      EXPECT_EQ(scanned.error(), c.text);
    } else {
      ASSERT_TRUE(scanned.has_value()) << scanned.error();
      EXPECT_EQ(scanned->end_offset, c.end_offset);
    }
  }
}

TEST(ScanJpegMarkers, ListsApplicationSegmentsAsViewsIntoTheBuffer) {
  // DQT (0xDB) is not an application segment and is left out, while APP13 after the scan is still
  // listed.
  Bytes file = jpeg_image({jpeg_segment(0xE1, {'a', 'b', 'c'}), jpeg_segment(0xDB, {9, 9}),
                           jpeg_segment(0xEF, {}), jpeg_scan(), jpeg_segment(0xED, {7})});
  Result<JpegMarkerScan> scanned = scan_jpeg_markers(file);
  ASSERT_TRUE(scanned.has_value()) << scanned.error();
  ASSERT_EQ(scanned->segments.size(), 3u);
  const JpegSegment& first = scanned->segments[0];
  EXPECT_EQ(first.marker, 0xE1);
  // The offset is where the payload starts, past the 2 SOI, 2 marker and 2 length bytes, and the
  // length excludes the length field: 3 for "abc".
  EXPECT_EQ(first.offset, 6u);
  EXPECT_EQ(first.length, 3u);
  // The payload is a view into the caller's buffer, not a copy, so the buffer must outlive the
  // scan result.
  EXPECT_EQ(first.data.data(), file.data() + 6);
  EXPECT_EQ(scanned->segments[1].marker, 0xEF);
  EXPECT_EQ(scanned->segments[1].length, 0u);
  EXPECT_EQ(scanned->segments[2].marker, 0xED);
}

TEST(ScanJpegMarkers, AcceptsExactlyTheLimitsOfScansAndSegments) {
  // Exactly kMaxJpegScans scans pass; one more gives kJpegScanLimit.
  std::vector<Bytes> scans(kMaxJpegScans, jpeg_scan());
  EXPECT_TRUE(scan_jpeg_markers(jpeg_image(scans)).has_value());
  scans.push_back(jpeg_scan());
  EXPECT_EQ(scan_jpeg_markers(jpeg_image(scans)).error(), kJpegScanLimit);

  // The same limit test for application segments, with empty APP5 segments.
  std::vector<Bytes> segments(kMaxJpegApplicationSegments, jpeg_segment(0xE5, {}));
  Result<JpegMarkerScan> at_limit = scan_jpeg_markers(jpeg_image(segments));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(at_limit->segments.size(), kMaxJpegApplicationSegments);
  segments.push_back(jpeg_segment(0xE5, {}));
  EXPECT_EQ(scan_jpeg_markers(jpeg_image(segments)).error(), kTooManyJpegSegments);
}

// Fill bytes, RSTn and TEM are no entropy-coded bytes; a stuffed FF 00 is one. Only the first
// scan counts.
TEST(ScanJpegMarkers, NotesAFirstScanWithoutEntropyCodedBytes) {
  // A DHT segment placed between scans.
  const Bytes tables = jpeg_segment(0xC4, {1, 2});
  struct Case {
    std::string name;
    Bytes bytes;
    bool first_scan_empty;
  };
  // Only stuffed FF 00 and plain bytes count as entropy-coded. A second scan never changes the
  // flag, so a later empty scan is not noted and a later full scan does not clear it.
  std::vector<Case> cases{
      {"no scan", jpeg_image({tables}), false},
      {"entropy-coded bytes", jpeg_image({jpeg_scan()}), false},
      {"eoi right after the scan header", jpeg_image({jpeg_scan({})}), true},
      {"fill bytes, a restart and tem only", jpeg_image({jpeg_scan({0xFF, 0xFF, 0xD0, 0xFF, 0x01})}), true},
      {"tables and a second scan right after the first scan header", jpeg_image({jpeg_scan({}), tables, jpeg_scan()}),
       true},
      {"one stuffed byte", jpeg_image({jpeg_scan({0xFF, 0x00})}), false},
      {"a byte after a restart", jpeg_image({jpeg_scan({0xFF, 0xD0, 0x12})}), false},
      {"an empty second scan", jpeg_image({jpeg_scan(), tables, jpeg_scan({})}), false},
  };
  for (const Case& c : cases) {
    Result<JpegMarkerScan> scanned = scan_jpeg_markers(c.bytes);
    ASSERT_TRUE(scanned.has_value()) << c.name << ": " << scanned.error();
    EXPECT_EQ(scanned->first_scan_empty, c.first_scan_empty) << c.name;
  }
}

TEST(ScanJpegMarkers, ReadsTheFirstFrameHeaderOnly) {
  // The first header is SOF1 with precision 12, height 258 and width 772; the SOF2 after it is
  // ignored.
  Bytes twelve_bit = jpeg_segment(0xC1, {12, 0x01, 0x02, 0x03, 0x04, 1, 1, 0x11, 0});
  Bytes eight_bit = jpeg_segment(0xC2, {8, 0, 9, 0, 9, 1, 1, 0x11, 0});
  Result<JpegMarkerScan> scanned = scan_jpeg_markers(jpeg_image({twelve_bit, eight_bit}));
  ASSERT_TRUE(scanned.has_value());
  ASSERT_TRUE(scanned->frame.has_value());
  EXPECT_EQ(scanned->frame->precision, 12);
  EXPECT_EQ(scanned->frame->height, 0x0102);
  EXPECT_EQ(scanned->frame->width, 0x0304);

  // A first frame header too short to read gives no frame at all; the valid header after it is not
  // used in its place.
  Result<JpegMarkerScan> short_first = scan_jpeg_markers(jpeg_image({jpeg_segment(0xC0, {12, 0}), eight_bit}));
  ASSERT_TRUE(short_first.has_value());
  EXPECT_FALSE(short_first->frame.has_value());
  // DHT, JPG and DAC share the codes of the frame headers but are none.
  Result<JpegMarkerScan> tables = scan_jpeg_markers(
      jpeg_image({jpeg_segment(0xC4, {8, 0, 9, 0, 9}), jpeg_segment(0xC8, {8, 0, 9, 0, 9}),
                  jpeg_segment(0xCC, {8, 0, 9, 0, 9})}));
  // DHT, JPG and DAC bodies shaped like frame headers still give no frame.
  ASSERT_TRUE(tables.has_value());
  EXPECT_FALSE(tables->frame.has_value());
}

}  // namespace
}  // namespace quib::jpeg_marker_scan_test
