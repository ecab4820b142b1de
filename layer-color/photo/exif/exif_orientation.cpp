/*
 * Reads orientation and resolution from the first IFD of Exif data. read_exif_orientation strips
 * the prefix and parses IFD0, and exif_orientation_in then walks each entry through
 * OrientationEntry. That reader takes tag, type, count and value in sequence, so its calls must
 * follow that order. The orientation must be a single SHORT from 1 to 8 or the whole read fails,
 * while resolution or unit entries of the wrong shape are skipped. exif_resolution combines the
 * unit with both rationals and keeps them only when all are usable and pass check_resolution.
 */
#include "layer-color/photo/exif/exif_orientation.h"

#include "layer-color/photo/exif/exif_data.h"
#include "layer-color/photo/exif/exif_reader.h"
#include "layer-core/base/byte_reader.h"

namespace quib {
namespace {

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kXResolutionTag = 282;
constexpr std::uint16_t kYResolutionTag = 283;
constexpr std::uint16_t kResolutionUnitTag = 296;
constexpr std::uint16_t kUnitInch = 2;
constexpr std::uint16_t kUnitCentimetre = 3;

// One IFD0 entry, its fields read only when they are needed, each checked against the data.
class OrientationEntry {
 public:
  // Reading past the entry's bytes yields kInvalidExifMetadata.
  OrientationEntry(std::span<const std::uint8_t> bytes, ByteOrder order)
      : fields_(bytes, kInvalidExifMetadata), order_(order) {}

  Result<std::uint16_t> tag() { return fields_.u16(order_); }

  // Whether the entry holds exactly one value of the given type; the count is read only
  // when the type matches.
  Result<bool> has_single_value(std::uint16_t type) {
    if (TRY(fields_.u16(order_)) != type) return false;
    return TRY(fields_.u32(order_)) == 1;
  }

  // Both read from the start of the value field, the bytes just after the count.
  Result<std::uint16_t> short_value() { return fields_.u16(order_); }
  Result<std::uint32_t> long_value() { return fields_.u32(order_); }

 private:
  ByteReader fields_;
  ByteOrder order_;
};

// Orientation must be exactly one SHORT; any other type or count fails, as does a value outside 1
// to 8.
Result<std::uint16_t> orientation_value(OrientationEntry& entry) {
  if (!TRY(entry.has_single_value(exif_type::kShort))) return fail(kInvalidExifOrientationField);
  std::uint16_t orientation = TRY(entry.short_value());
  if (orientation < 1 || orientation > 8) return fail(kInvalidExifOrientation);
  return orientation;
}

// A RATIONAL lies at the offset its value field gives: numerator, then denominator.
Result<std::optional<ExifRational>> rational_value(OrientationEntry& entry, const Ifd0& ifd0) {
  // A resolution entry of another type or count counts as absent rather than as an error. An
  // offset or rational lying past the data still fails.
  if (!TRY(entry.has_single_value(exif_type::kRational))) return std::nullopt;
  ByteReader value = TRY(ByteReader(ifd0.data, kInvalidExifMetadata).at(TRY(entry.long_value())));
  ExifRational rational;
  rational.numerator = TRY(value.u32(ifd0.order));
  rational.denominator = TRY(value.u32(ifd0.order));
  return rational;
}

Result<ExifOrientation> read_ifd0_entries(const Ifd0& ifd0) {
  ExifOrientation result;
  // The unit defaults to inches when IFD0 has no usable unit entry.
  std::uint16_t unit = kUnitInch;
  std::optional<ExifRational> x;
  std::optional<ExifRational> y;
  for (std::uint16_t i = 0; i < ifd0.count; ++i) {
    OrientationEntry entry(ifd0.entry(i), ifd0.order);
    // When a tag repeats, each occurrence is read, and the last usable one wins.
    switch (TRY(entry.tag())) {
      case kOrientationTag:
        result.orientation = TRY(orientation_value(entry));
        break;
      case kXResolutionTag:
        if (auto value = TRY(rational_value(entry, ifd0))) x = value;
        break;
      case kYResolutionTag:
        if (auto value = TRY(rational_value(entry, ifd0))) y = value;
        break;
      case kResolutionUnitTag:
        // A unit entry that is not a single SHORT leaves the default in place.
        if (TRY(entry.has_single_value(exif_type::kShort))) unit = TRY(entry.short_value());
        break;
      default:
        break;
    }
  }
  result.resolution = exif_resolution(unit, x, y);
  return result;
}

}  // namespace

Result<ExifOrientation> exif_orientation_in(const Ifd0Parse& ifd0) {
  // A parsed IFD0 is read. A parse that reports the absence kind None yields the default
  // orientation and resolution, and any other failure is invalid metadata.
  if (ifd0) return read_ifd0_entries(*ifd0);
  if (ifd0.error() == Ifd0Absence::None) return ExifOrientation{};
  return fail(kInvalidExifMetadata);
}

Result<ExifOrientation> read_exif_orientation(std::span<const std::uint8_t> bytes) {
  return exif_orientation_in(parse_ifd0(strip_exif_prefix(bytes)));
}

ImageResolution exif_resolution(std::uint16_t unit, std::optional<ExifRational> x,
                                std::optional<ExifRational> y) {
  // Example: unit 2 with x 300/1 and y 300/1 gives 300 per inch on both axes if check_resolution
  // accepts it. Any other unit than inch or centimetre, or a missing axis, leaves the resolution
  // empty.
  if ((unit != kUnitInch && unit != kUnitCentimetre) || !x || !y) return {};
  ImageResolution resolution{x->numerator, x->denominator, y->numerator, y->denominator,
                             unit == kUnitInch ? ResolutionUnit::PerInch
                                               : ResolutionUnit::PerCentimetre};
  return check_resolution(resolution) ? resolution : ImageResolution{};
}

}  // namespace quib
