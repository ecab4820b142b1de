/*
 * Walks a JPEG's markers from SOI to EOI without decoding. A state machine alternates between
 * segment headers and entropy-coded scans. Along the way it keeps application segments as views
 * into the file, the first frame header's precision and size, whether the first scan held any
 * coded byte, and the offset just past EOI. Segment prefixes can then be matched by marker and
 * text.
 */
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"

#include <algorithm>
#include <cstring>

#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint8_t kMarkerPrefix = 0xFF;
constexpr std::uint8_t kStuffedZero = 0x00;
constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp15 = 0xEF;

bool is_restart(std::uint8_t code) { return code >= kRst0 && code <= kRst7; }
bool is_application(std::uint8_t code) { return code >= kApp0 && code <= kApp15; }

// SOF0 to SOF15 without DHT (C4), JPG (C8) and DAC (CC).
bool is_frame_header(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

enum class Mode { BetweenSegments, EntropyData, Done };

class MarkerScanner {
 public:
  explicit MarkerScanner(std::span<const std::uint8_t> bytes) : reader_(bytes, kInvalidJpegMarkerStream) {}

  Result<JpegMarkerScan> run() {
    TRY(reader_.skip(2));
    Mode mode = Mode::BetweenSegments;
    // Each handler returns the next mode, so the loop ends at EOI or at the first failure.
    while (mode != Mode::Done)
      mode = mode == Mode::BetweenSegments ? TRY(between_segments()) : TRY(in_entropy_data());
    return std::move(scan_);
  }

 private:
  // The code after one or more 0xFF bytes; the reader stands just past it.
  Result<std::uint8_t> marker_code() {
    std::uint8_t code;
    // Repeated 0xFF bytes are fill before a marker code and are all consumed.
    do code = TRY(reader_.u8());
    while (code == kMarkerPrefix);
    return code;
  }

  Result<Mode> between_segments() {
    if (TRY(reader_.u8()) != kMarkerPrefix) return fail(kInvalidJpegMarkerStream);
    std::uint8_t code = TRY(marker_code());
    // TEM stands alone with no length; as the last byte it is refused, since no EOI can follow.
    if (code == kTem) {
      if (reader_.at_end()) return fail(kInvalidJpegMarkerStream);
      return Mode::BetweenSegments;
    }
    if (code == kEoi) return end_of_image();
    // Stuffed zeros and restart markers belong inside entropy data, and a second SOI is malformed.
    if (code == kStuffedZero || is_restart(code) || code == kSoi) return fail(kInvalidJpegMarkerStream);
    return segment(code);
  }

  Result<Mode> in_entropy_data() {
    std::span<const std::uint8_t> rest = reader_.bytes().subspan(reader_.position());
    if (rest.empty()) return fail(kInvalidJpegMarkerStream);
    const void* prefix = std::memchr(rest.data(), kMarkerPrefix, rest.size());
    if (!prefix) return fail(kInvalidJpegMarkerStream);
    auto data_bytes = static_cast<std::size_t>(static_cast<const std::uint8_t*>(prefix) - rest.data());
    TRY(reader_.skip(data_bytes + 1));
    std::uint8_t code = TRY(marker_code());
    // Bytes before the 0xFF, or a stuffed 0xFF 0x00 pair, show the scan carries data; a restart
    // marker directly after SOS does not.
    if (data_bytes > 0 || code == kStuffedZero) scan_holds_data_ = true;
    // Stuffed zeros, restart markers and TEM keep the scanner in the scan; any other marker ends
    // it.
    if (code == kStuffedZero || is_restart(code) || code == kTem) return Mode::EntropyData;
    // Only the first scan's emptiness is recorded, when that scan ends.
    if (scans_ == 1) scan_.first_scan_empty = !scan_holds_data_;
    if (code == kEoi) return end_of_image();
    if (code == kSoi) return fail(kInvalidJpegMarkerStream);
    return segment(code);
  }

  Mode end_of_image() {
    // The offset stands just past EOI, so any bytes after it lie outside this image.
    scan_.end_offset = reader_.position();
    return Mode::Done;
  }

  Result<Mode> segment(std::uint8_t code) {
    std::uint16_t length = TRY(reader_.u16_be());
    // The length counts its own two bytes, so a value below 2 is malformed; a payload running past
    // the end fails in take.
    if (length < 2) return fail(kInvalidJpegMarkerStream);
    std::uint64_t offset = reader_.position();
    std::span<const std::uint8_t> payload = TRY(reader_.take(length - 2u));
    if (is_application(code)) {
      if (scan_.segments.size() == kMaxJpegApplicationSegments) return fail(kTooManyJpegSegments);
      scan_.segments.push_back({.data = payload, .length = payload.size(), .offset = offset, .marker = code});
      return Mode::BetweenSegments;
    }
    if (code == kSos) {
      if (++scans_ > kMaxJpegScans) return fail(kJpegScanLimit);
      scan_holds_data_ = false;
      return Mode::EntropyData;
    }
    // Only the first frame header is kept; one too short to read leaves the frame empty instead of
    // failing the scan.
    if (is_frame_header(code) && !frame_seen_) {
      frame_seen_ = true;
      scan_.frame = read_frame_header(payload);
    }
    return Mode::BetweenSegments;
  }

  static std::optional<JpegFrameHeader> read_frame_header(std::span<const std::uint8_t> payload) {
    ByteReader frame(payload);
    auto precision = frame.u8();
    auto height = frame.u16_be();
    auto width = frame.u16_be();
    if (!precision || !height || !width) return std::nullopt;
    return JpegFrameHeader{.precision = *precision, .height = *height, .width = *width};
  }

  ByteReader reader_;
  JpegMarkerScan scan_;
  unsigned scans_ = 0;
  // The current scan has shown an entropy-coded byte.
  bool scan_holds_data_ = false;
  bool frame_seen_ = false;
};

}  // namespace

Result<JpegMarkerScan> scan_jpeg_markers(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != kMarkerPrefix || bytes[1] != kSoi) return fail(kInvalidJpegSignature);
  return MarkerScanner(bytes).run();
}

bool segment_starts_with(const JpegSegment& segment, std::uint8_t marker, std::string_view prefix,
                         std::size_t min_length) {
  // Matches when the marker agrees and the payload is at least as long as both the prefix and
  // min_length, then starts with the prefix.
  if (segment.marker != marker || segment.data.size() < std::max(prefix.size(), min_length)) return false;
  return std::memcmp(segment.data.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace quib
