/*
 * Reads the orientation and physical resolution from an Exif IFD0. read_ifd0_entries walks every
 * entry, keeping the orientation, the two resolution values and the unit, and exif_resolution
 * combines them once the walk is done, so the order of the entries doesn't matter. A malformed
 * orientation fails the read, while resolution and unit entries of the wrong shape are passed
 * over.
 */
#include "layer-photo/photo/exif/exif_orientation.h"

#include "layer-photo/photo/exif/exif_reader.h"

namespace quib {
namespace {

constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kXResolutionTag = 282;
constexpr std::uint16_t kYResolutionTag = 283;
constexpr std::uint16_t kResolutionUnitTag = 296;
constexpr std::uint16_t kUnitInch = 2;
constexpr std::uint16_t kUnitCentimetre = 3;

// Whether the entry holds exactly one value of the given type; the count is read only when
// the type matches.
Result<bool> has_single_value(const IfdEntry& entry, std::uint16_t type) {
  if (TRY(entry.type()) != type) return false;
  return TRY(entry.count()) == 1;
}

// The entry's one SHORT, from the start of its value field.
Result<std::uint16_t> short_value(const IfdDirectory& ifd0, const IfdEntry& entry) {
  return static_cast<std::uint16_t>(TRY(TRY(ifd0.value(entry)).integer(0)));
}

Result<std::uint16_t> orientation_value(const IfdDirectory& ifd0, const IfdEntry& entry) {
  if (!TRY(has_single_value(entry, ifd_type::kShort))) return fail(kInvalidExifOrientationField);
  std::uint16_t orientation = TRY(short_value(ifd0, entry));
  // 0 or 9 fails even when the field itself is a single SHORT.
  if (orientation < 1 || orientation > 8) return fail(kInvalidExifOrientation);
  return orientation;
}

// A RATIONAL lies at the offset its value field gives: numerator, then denominator.
Result<std::optional<IfdRational>> rational_value(const IfdDirectory& ifd0, const IfdEntry& entry) {
  if (!TRY(has_single_value(entry, ifd_type::kRational))) return std::nullopt;
  return TRY(TRY(ifd0.value(entry)).rational(0));
}

Result<ExifOrientation> read_ifd0_entries(const IfdDirectory& ifd0) {
  ExifOrientation result;
  // With no unit entry, or only ones of the wrong shape, the unit stays inches.
  std::uint16_t unit = kUnitInch;
  std::optional<IfdRational> x;
  std::optional<IfdRational> y;
  IfdEntries entries = ifd0.entries(kInvalidExifMetadata);
  for (std::uint64_t i = 0; i < entries.count(); ++i) {
    IfdEntry entry = entries.entry(i);
    // A repeated tag overwrites the value taken from an earlier one.
    switch (TRY(entry.tag())) {
      case kOrientationTag:
        result.orientation = TRY(orientation_value(ifd0, entry));
        break;
      case kXResolutionTag:
        if (auto value = TRY(rational_value(ifd0, entry))) x = value;
        break;
      case kYResolutionTag:
        if (auto value = TRY(rational_value(ifd0, entry))) y = value;
        break;
      case kResolutionUnitTag:
        if (TRY(has_single_value(entry, ifd_type::kShort))) unit = TRY(short_value(ifd0, entry));
        break;
      default:
        break;
    }
  }
  // Example: unit 2 with 300/1 for both values gives 300/1 per inch each way.
  result.resolution = exif_resolution(unit, x, y);
  return result;
}

}  // namespace

Result<ExifOrientation> exif_orientation_in(const Ifd0Parse& ifd0) {
  if (ifd0) return read_ifd0_entries(*ifd0);
  // An IFD0 that is simply absent gives the defaults, orientation 1 and no resolution; any other
  // parse error fails.
  if (ifd0.error() == IfdAbsence::None) return ExifOrientation{};
  return fail(kInvalidExifMetadata);
}

Result<ExifOrientation> read_exif_orientation(std::span<const std::uint8_t> bytes) {
  return exif_orientation_in(parse_ifd0(strip_exif_prefix(bytes)));
}

ImageResolution exif_resolution(std::uint16_t unit, std::optional<IfdRational> x,
                                std::optional<IfdRational> y) {
  // A unit such as 1 gives no resolution even when both values are present.
  if ((unit != kUnitInch && unit != kUnitCentimetre) || !x || !y) return {};
  ImageResolution resolution{x->numerator, x->denominator, y->numerator, y->denominator,
                             unit == kUnitInch ? ResolutionUnit::PerInch
                                               : ResolutionUnit::PerCentimetre};
  return check_resolution(resolution) ? resolution : ImageResolution{};
}

}  // namespace quib
