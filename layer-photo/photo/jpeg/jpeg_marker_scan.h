#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "layer-core/base/result.h"

namespace quib {

inline constexpr char kInvalidJpegSignature[] = "Invalid JPEG signature";
inline constexpr char kInvalidJpegMarkerStream[] = "Invalid JPEG marker stream";
inline constexpr char kJpegScanLimit[] = "JPEG exceeds the supported scan limit";
inline constexpr char kTooManyJpegSegments[] = "Too many JPEG metadata segments";

inline constexpr std::size_t kMaxJpegApplicationSegments = 4096;
inline constexpr unsigned kMaxJpegScans = 256;

// One application segment (APP0 to APP15) of a scanned image.
struct JpegSegment {
  // The payload: the bytes after the two length bytes, a view into the scanned buffer.
  std::span<const std::uint8_t> data;
  std::uint64_t length = 0;
  // Position of the payload's first byte in the scanned buffer.
  std::uint64_t offset = 0;
  std::uint8_t marker = 0;
};

// What the first frame header (SOFn) says, read without the decoder.
struct JpegFrameHeader {
  std::uint8_t precision = 0;
  std::uint16_t height = 0;
  std::uint16_t width = 0;
};

struct JpegMarkerScan {
  // One past the EOI marker: the image's length, SOI included.
  std::uint64_t end_offset = 0;
  // In file order; the views borrow the scanned buffer.
  std::vector<JpegSegment> segments;
  // The first frame header before EOI, when it holds at least its first five bytes.
  std::optional<JpegFrameHeader> frame;
  // The first scan's header is followed by no entropy-coded byte before the marker that ends
  // the scan (fill bytes, RSTn and TEM are none; a stuffed FF 00 is one). False without a scan.
  bool first_scan_empty = false;
};

// Checks the marker stream of one JPEG image from SOI up to its first EOI and lists its
// application segments. Nothing after the first EOI is looked at.
Result<JpegMarkerScan> scan_jpeg_markers(std::span<const std::uint8_t> bytes);

// Whether a segment is `marker` and its payload starts with `prefix` (and is at least
// `min_length` bytes long when that is more than the prefix).
bool segment_starts_with(const JpegSegment& segment, std::uint8_t marker, std::string_view prefix,
                         std::size_t min_length = 0);

}  // namespace quib
