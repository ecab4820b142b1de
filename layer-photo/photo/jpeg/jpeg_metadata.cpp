/*
 * Reads the metadata a JPEG's application segments carry, before any decoding. The marker scan
 * lists segments in file order, and MetadataExtraction visits each one: it fails at once when an
 * Exif, Adobe or ICC segment is rejected, and otherwise only gathers state. finish then builds
 * PhotoMetadata from the Exif, the first XMP packet and the IPTC found in the Photoshop resources.
 * It reports a deferred MPF refusal unless a gain-map sign was seen, and joins the ICC chunks.
 */
#include "layer-photo/photo/jpeg/jpeg_metadata.h"

#include <string>
#include <string_view>

#include "layer-photo/photo/exif/exif_orientation.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-photo/photo/jpeg/jpeg_icc_chunks.h"
#include "layer-photo/photo/jpeg/jpeg_marker_scan.h"
#include "layer-photo/photo/jpeg/jpeg_segment_signatures.h"
#include "layer-photo/photo/jpeg/mpf_directory.h"
#include "layer-photo/photo/jpeg/photoshop_iptc.h"
#include "layer-photo/photo/photo_metadata_merge.h"
#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

using namespace jpeg_signature;
using Bytes = std::vector<std::uint8_t>;

// The transform is the 12th payload byte, after the 5-byte "Adobe" signature and six more bytes. A
// payload of 11 bytes or fewer fails with the incomplete-marker text.
constexpr std::size_t kAdobeTransformPosition = 11;
// An MPF entry smaller than this counts as a broken index, not as a second picture.
constexpr std::uint32_t kMinMpfImageBytes = 4;

std::string_view segment_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Bytes as_bytes_after(std::span<const std::uint8_t> payload, std::size_t prefix) {
  std::span<const std::uint8_t> rest = payload.subspan(prefix);
  return Bytes(rest.begin(), rest.end());
}

// The density of a JFIF header; none when its unit is neither inch nor centimetre or a
// density is 0. A header shorter than 12 bytes fails and gives nothing.
Result<std::optional<ImageResolution>> jfif_density(std::span<const std::uint8_t> payload) {
  // Skips the 5-byte "JFIF\0" signature and two more bytes, then reads the unit and the two
  // densities. For example, unit 1 with 300 and 300 gives 300/1 per inch each way.
  ByteReader reader(payload);
  TRY(reader.skip(7));
  std::uint8_t units = TRY(reader.u8());
  std::uint16_t x = TRY(reader.u16_be());
  std::uint16_t y = TRY(reader.u16_be());
  if (units != 1 && units != 2) return std::nullopt;
  ImageResolution density{.x_numerator = x, .x_denominator = 1, .y_numerator = y, .y_denominator = 1,
                          .unit = units == 1 ? ResolutionUnit::PerInch : ResolutionUnit::PerCentimetre};
  if (!check_resolution(density)) return std::nullopt;
  return density;
}

// The refusal an MPF index leaves pending: none for a primary image with large thumbnails only.
std::optional<std::string> mpf_refusal(std::span<const std::uint8_t> directory) {
  Result<std::vector<MpEntry>> entries = parse_mpf_directory(directory);
  // A directory that fails to parse becomes the refusal text itself, so it too is deferred and can
  // be lifted by a gain-map sign.
  if (!entries) return std::move(entries).error();
  // front() needs no empty check, because parse_mpf_directory fails unless it reads at least one
  // entry.
  const MpEntry& primary = entries->front();
  if (primary.size < kMinMpfImageBytes) return kInvalidJpegMpfDirectory;
  // The first entry must be the baseline primary at offset 0, and every later one a VGA or Full HD
  // large thumbnail at a nonzero offset. Any other layout is a multi-picture file. A size below 4
  // anywhere means an invalid index instead, and it is checked before the type.
  if ((primary.attribute & kMpTypeMask) != kMpTypeBaselinePrimary || primary.offset != 0) return kMultiPictureJpeg;
  for (std::size_t i = 1; i < entries->size(); ++i) {
    const MpEntry& entry = (*entries)[i];
    std::uint32_t type = entry.attribute & kMpTypeMask;
    if (entry.size < kMinMpfImageBytes) return kInvalidJpegMpfDirectory;
    if ((type != kMpTypeLargeThumbnailVga && type != kMpTypeLargeThumbnailFullHd) || entry.offset == 0)
      return kMultiPictureJpeg;
  }
  return std::nullopt;
}

bool names_gain_map_namespace(std::span<const std::uint8_t> payload) {
  std::string_view text = segment_text(payload);
  // Both namespaces are at least 37 bytes (37 and 40), so a shorter payload cannot hold either and
  // skips both searches.
  if (text.size() < kGainMapNamespace.size()) return false;
  return text.find(kGainMapNamespace) != std::string_view::npos ||
         text.find(kContainerGainMapNamespace) != std::string_view::npos;
}

// The working state of one extraction: segments are visited in file order, and the checks
// that need every segment are made at the end.
class MetadataExtraction {
 public:
  // Segments that match no branch are ignored. A JFIF header that reads replaces any earlier
  // density, even with none, while one too short to read leaves the earlier density as it was.
  Status visit(const JpegSegment& segment) {
    if (segment_starts_with(segment, kApp0, kJfif)) {
      if (auto density = jfif_density(segment.data)) jfif_density_ = *density;
    } else if (segment.marker == kApp1) {
      return visit_app1(segment);
    } else if (segment.marker == kApp2) {
      return visit_app2(segment);
    } else if (segment_starts_with(segment, kApp13, kPhotoshop)) {
      // The resources of every Photoshop APP13 segment are appended in file order, so a block
      // split across segments is read as one stream in finish.
      std::span<const std::uint8_t> resources = segment.data.subspan(kPhotoshop.size());
      photoshop_.insert(photoshop_.end(), resources.begin(), resources.end());
    } else if (segment_starts_with(segment, kApp14, kAdobe)) {
      return read_adobe(segment.data);
    }
    return {};
  }

  // This runs once, on an rvalue, after every segment has been visited, and it moves the gathered
  // blocks out. The MPF refusal is checked before the ICC join, so it is reported ahead of an ICC
  // join failure. The resolution comes from Exif, else JFIF, else a default ImageResolution.
  Result<JpegMetadata> finish() && {
    std::optional<Bytes> iptc = iptc_from_photoshop_resources(photoshop_);
    JpegMetadata result;
    result.metadata = merge_photo_metadata(std::move(exif_), std::move(xmp_), std::move(iptc));
    if (pending_mpf_refusal_ && !gain_map_sign_) return fail(std::move(*pending_mpf_refusal_));
    result.icc_profile = TRY(icc_chunks_.join());
    result.orientation = orientation_;
    result.resolution = exif_resolution_.value_or(jfif_density_.value_or(ImageResolution{}));
    result.adobe_transform = adobe_transform_;
    result.gain_map_sign = gain_map_sign_;
    return result;
  }

 private:
  Status visit_app1(const JpegSegment& segment) {
    // Exif segments return here, so they never count toward the gain-map sign. Only the first XMP
    // packet is kept, but every other APP1 segment, each XMP one included, is searched for a
    // gain-map namespace.
    if (segment_starts_with(segment, kApp1, kExif)) return read_exif(segment.data);
    if (segment_starts_with(segment, kApp1, kXmp) && !xmp_)
      xmp_ = as_bytes_after(segment.data, kXmp.size());
    gain_map_sign_ = gain_map_sign_ || names_gain_map_namespace(segment.data);
    return {};
  }

  Status visit_app2(const JpegSegment& segment) {
    // A rejected ICC chunk fails the extraction at once. A later MPF segment replaces the earlier
    // verdict. The ISO 21496-1 identifier is matched without its zero byte.
    if (segment_starts_with(segment, kApp2, kIccProfile)) return icc_chunks_.add(segment.data);
    if (segment_starts_with(segment, kApp2, kIso21496)) {
      gain_map_sign_ = true;
    } else if (segment_starts_with(segment, kApp2, kMpf)) {
      pending_mpf_refusal_ = mpf_refusal(segment.data.subspan(kMpf.size()));
    }
    return {};
  }

  // Every Exif segment must agree on orientation and resolution; the first that parses is kept.
  Status read_exif(std::span<const std::uint8_t> payload) {
    ExifOrientation found = TRY(exif_placement(payload));
    if (orientation_ && *orientation_ != found.orientation) return fail(kConflictingJpegOrientations);
    orientation_ = found.orientation;
    if (found.resolution.unit == ResolutionUnit::None) return {};
    if (exif_resolution_ && *exif_resolution_ != found.resolution) return fail(kConflictingJpegResolutions);
    exif_resolution_ = found.resolution;
    return {};
  }

  // A segment's orientation and resolution, and its entries while none are held: a later
  // segment's entries would only be read to be dropped.
  Result<ExifOrientation> exif_placement(std::span<const std::uint8_t> payload) {
    // Once entries are held, only orientation and resolution are read. The qualified
    // quib::read_exif is needed because, inside this class, the unqualified name would find the
    // member function.
    if (exif_) return read_exif_orientation(payload);
    ExifReading reading = quib::read_exif(payload);
    exif_ = std::move(reading.data);
    return std::move(reading.placement);
  }

  Status read_adobe(std::span<const std::uint8_t> payload) {
    ByteReader reader(payload, kIncompleteJpegAdobeMarker);
    TRY(reader.skip(kAdobeTransformPosition));
    std::uint8_t transform = TRY(reader.u8());
    if (adobe_transform_ && *adobe_transform_ != transform) return fail(kConflictingJpegAdobeTransforms);
    adobe_transform_ = transform;
    return {};
  }

  JpegIccChunks icc_chunks_;
  std::optional<ExifData> exif_;
  std::optional<Bytes> xmp_;
  Bytes photoshop_;
  std::optional<std::uint16_t> orientation_;
  std::optional<ImageResolution> exif_resolution_;
  std::optional<ImageResolution> jfif_density_;
  std::optional<std::uint8_t> adobe_transform_;
  // Once any segment sets this, it stays set, and it lifts a pending MPF refusal wherever that
  // segment appears in the file.
  bool gain_map_sign_ = false;
  std::optional<std::string> pending_mpf_refusal_;
};

}  // namespace

Result<JpegMetadata> extract_jpeg_metadata(std::span<const std::uint8_t> image) {
  JpegMarkerScan scan = TRY(scan_jpeg_markers(image));
  MetadataExtraction extraction;
  for (const JpegSegment& segment : scan.segments) TRY(extraction.visit(segment));
  return std::move(extraction).finish();
}

}  // namespace quib
