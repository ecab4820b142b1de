#include "layer-color/photo/exif/exif_orientation.h"

#include <algorithm>
#include <array>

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

// Reads the numbers of the TIFF data in its byte order, every read checked against its length.
class TiffData {
 public:
  TiffData(std::span<const std::uint8_t> bytes, bool little_endian)
      : bytes_(bytes), little_endian_(little_endian) {}

  Result<std::uint16_t> u16(std::uint64_t offset) const {
    if (offset + 2 > bytes_.size()) return fail(kInvalidExifMetadata);
    const std::uint8_t* p = bytes_.data() + offset;
    return little_endian_ ? load_u16_le(p) : load_u16_be(p);
  }
  Result<std::uint32_t> u32(std::uint64_t offset) const {
    if (offset + 4 > bytes_.size()) return fail(kInvalidExifMetadata);
    const std::uint8_t* p = bytes_.data() + offset;
    return little_endian_ ? load_u32_le(p) : load_u32_be(p);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_endian_;
};

Result<bool> is_little_endian(std::span<const std::uint8_t> data) {
  constexpr std::array<std::uint8_t, 4> kLittle{'I', 'I', 0x2A, 0x00};
  constexpr std::array<std::uint8_t, 4> kBig{'M', 'M', 0x00, 0x2A};
  if (data.size() < 4) return fail(kInvalidExifMetadata);
  if (std::equal(kLittle.begin(), kLittle.end(), data.begin())) return true;
  if (std::equal(kBig.begin(), kBig.end(), data.begin())) return false;
  return fail(kInvalidExifMetadata);
}

// Whether the entry holds exactly one value of the given type.
Result<bool> has_single_value(const TiffData& data, std::uint64_t entry, std::uint16_t type) {
  if (TRY(data.u16(entry + 2)) != type) return false;
  return TRY(data.u32(entry + 4)) == 1;
}

Result<std::uint16_t> orientation_value(const TiffData& data, std::uint64_t entry) {
  if (!TRY(has_single_value(data, entry, exif_type::kShort)))
    return fail(kInvalidExifOrientationField);
  std::uint16_t orientation = TRY(data.u16(entry + 8));
  if (orientation < 1 || orientation > 8) return fail(kInvalidExifOrientation);
  return orientation;
}

Result<std::optional<ExifRational>> rational_value(const TiffData& data, std::uint64_t entry) {
  if (!TRY(has_single_value(data, entry, exif_type::kRational))) return std::nullopt;
  std::uint64_t offset = TRY(data.u32(entry + 8));
  ExifRational value;
  value.numerator = TRY(data.u32(offset));
  value.denominator = TRY(data.u32(offset + 4));
  return value;
}

}  // namespace

Result<ExifOrientation> read_exif_orientation(std::span<const std::uint8_t> bytes) {
  std::span<const std::uint8_t> tiff = strip_exif_prefix(bytes);
  TiffData data(tiff, TRY(is_little_endian(tiff)));
  std::uint32_t ifd0 = TRY(data.u32(4));
  if (ifd0 == 0) return ExifOrientation{};

  std::uint16_t count = TRY(data.u16(ifd0));
  ExifOrientation result;
  std::uint16_t unit = kUnitInch;
  std::optional<ExifRational> x;
  std::optional<ExifRational> y;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t entry = std::uint64_t(ifd0) + 2 + 12 * i;
    switch (TRY(data.u16(entry))) {
      case kOrientationTag:
        result.orientation = TRY(orientation_value(data, entry));
        break;
      case kXResolutionTag:
        if (auto value = TRY(rational_value(data, entry))) x = value;
        break;
      case kYResolutionTag:
        if (auto value = TRY(rational_value(data, entry))) y = value;
        break;
      case kResolutionUnitTag:
        if (TRY(has_single_value(data, entry, exif_type::kShort))) unit = TRY(data.u16(entry + 8));
        break;
      default:
        break;
    }
  }
  result.resolution = exif_resolution(unit, x, y);
  return result;
}

ImageResolution exif_resolution(std::uint16_t unit, std::optional<ExifRational> x,
                                std::optional<ExifRational> y) {
  if ((unit != kUnitInch && unit != kUnitCentimetre) || !x || !y) return {};
  ImageResolution resolution{x->numerator, x->denominator, y->numerator, y->denominator,
                             unit == kUnitInch ? ResolutionUnit::PerInch
                                               : ResolutionUnit::PerCentimetre};
  return check_resolution(resolution) ? resolution : ImageResolution{};
}

}  // namespace quib
