/*
 * Locates the gain map in a JPEG that carries one. It scans the primary image's markers, reads its
 * single MPF index, and walks the secondary images that index lists. Each secondary image is
 * scanned on its own, and its ISO 21496-1 segment or hdrgm XMP packet is parsed; only one image
 * may yield metadata. The result is a set of spans into the file's bytes.
 */
#include "layer-photo/photo/jpeg/gainmap_jpeg_container.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "layer-photo/photo/gainmap/gainmap_xmp.h"
#include "layer-photo/photo/gainmap/gainmap_xmp_values.h"
#include "layer-photo/photo/gainmap/iso21496_metadata.h"
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"
#include "layer-photo/photo/jpeg/jpeg_segment_signatures.h"
#include "layer-photo/photo/jpeg/mpf_directory.h"
#include "layer-core/base/checked_math.h"

namespace quib {
namespace {

using namespace jpeg_signature;

// The bytes are viewed as characters only for a substring search.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The primary image's one MPF segment.
Result<const JpegSegment*> mpf_segment(const JpegMarkerScan& scan) {
  const JpegSegment* found = nullptr;
  for (const JpegSegment& segment : scan.segments) {
    if (!segment_starts_with(segment, kApp2, kMpf)) continue;
    // A second MPF segment makes the index ambiguous, so it is refused rather than one of them
    // being picked.
    if (found) return fail(kInvalidJpegGainMapMetadata);
    found = &segment;
  }
  if (!found) return fail(kGainMapWithoutMpf);
  return found;
}

Result<std::optional<GainMapMetadata>> iso_metadata(const JpegMarkerScan& image) {
  std::optional<GainMapMetadata> found;
  bool seen = false;
  for (const JpegSegment& segment : image.segments) {
    if (!segment_starts_with(segment, kApp2, kIso21496WithZero)) continue;
    if (seen) return fail(kInvalidJpegGainMapMetadata);
    seen = true;
    // The payload after the signature is parsed; a result of none means a version this parser does
    // not read, which fails.
    found = TRY(parse_iso21496_metadata(segment.data.subspan(kIso21496WithZero.size()), true));
    if (!found) return fail(kUnsupportedIsoGainMapVersion);
  }
  return found;
}

Result<std::optional<GainMapMetadata>> xmp_metadata(const JpegMarkerScan& image) {
  std::optional<GainMapMetadata> found;
  for (const JpegSegment& segment : image.segments) {
    if (!segment_starts_with(segment, kApp1, kXmp)) continue;
    std::span<const std::uint8_t> packet = segment.data.subspan(kXmp.size());
    // Packets that never mention the gain-map namespace are skipped without parsing; only packets
    // that yield metadata count toward the one-packet rule.
    if (as_text(packet).find(kGainMapNamespace) == std::string_view::npos) continue;
    std::optional<GainMapMetadata> metadata = TRY(parse_gainmap_xmp(packet));
    if (!metadata) continue;
    if (found) return fail(kInvalidJpegGainMapMetadata);
    found = metadata;
  }
  return found;
}

// The gain-map metadata of one secondary image: its ISO 21496-1 segment decides when it has
// one, otherwise its hdrgm XMP.
Result<std::optional<GainMapMetadata>> image_metadata(std::span<const std::uint8_t> image, std::uint32_t declared_size) {
  JpegMarkerScan scan = TRY(scan_jpeg_markers(image));
  // The scanned image must end exactly where the MPF index says it does, so trailing or missing
  // bytes fail.
  if (scan.end_offset != declared_size) return fail(kInvalidJpegGainMapMetadata);
  bool has_iso = std::ranges::any_of(scan.segments, [](const JpegSegment& segment) {
    return segment_starts_with(segment, kApp2, kIso21496WithZero);
  });
  // When an ISO segment is present it alone decides, even if XMP would also yield metadata.
  return has_iso ? iso_metadata(scan) : xmp_metadata(scan);
}

}  // namespace

Result<GainMapJpegContainer> parse_gainmap_jpeg_container(std::span<const std::uint8_t> file) {
  JpegMarkerScan primary = TRY(scan_jpeg_markers(file));
  const JpegSegment* mpf = TRY(mpf_segment(primary));
  std::vector<MpEntry> entries = TRY(parse_mpf_directory(mpf->data.subspan(kMpf.size())));
  // Entry 0 must be the primary image itself: at offset 0 and as long as its scanned span.
  if (entries.size() < 2 || entries[0].offset != 0 || entries[0].size != primary.end_offset)
    return fail(kInvalidJpegGainMapMetadata);
  // The other images' offsets count from the byte after the MPF signature, not from the file's
  // start; for example, a header at 40 and an entry with offset 5000 and size 2000 give bytes 5040
  // to 7040.
  std::uint64_t header = mpf->offset + kMpf.size();
  std::uint64_t previous_end = primary.end_offset;
  std::optional<GainMapJpegContainer> found;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    std::uint64_t start = saturating_add<std::uint64_t>(header, entries[i].offset);
    std::uint64_t end = saturating_add<std::uint64_t>(start, entries[i].size);
    // Images must follow one another without overlap and lie inside the file; a saturated end
    // fails the size check.
    if (start < previous_end || end > file.size()) return fail(kInvalidJpegGainMapMetadata);
    std::span<const std::uint8_t> image = file.subspan(start, end - start);
    std::optional<GainMapMetadata> metadata = TRY(image_metadata(image, entries[i].size));
    if (metadata) {
      if (found) return fail(kMultipleJpegGainMaps);
      found = GainMapJpegContainer{.primary = file.first(primary.end_offset), .gain_map = image, .metadata = *metadata};
    }
    // Images without metadata still advance previous_end, so a later image may not overlap a
    // thumbnail.
    previous_end = end;
  }
  if (!found) return fail(kMissingJpegGainMap);
  return std::move(*found);
}

}  // namespace quib
