/*
 * Reads item properties box by box into one ItemProperties record. PropertyCollector::add
 * dispatches on the box type to a reader that validates the payload and fills one field, refusing
 * a second copy of that field. `clap`, `irot` and `imir` must be essential, come from an item, and
 * arrive in that order; transformation_stage_ tracks this across calls. Boxes of unknown type, and
 * colour boxes of unknown kind, are ignored unless marked essential.
 */
#include "layer-photo/photo/heif/properties/property_boxes.h"

#include "layer-photo/photo/heif/box/box_fields.h"
#include "layer-core/raster/decoded_source.h"

namespace quib {
namespace {

constexpr std::uint8_t kAv1ConfigMarker = 0x81;
constexpr std::size_t kMinAv1ConfigSize = 4;
constexpr std::uint8_t kHevcConfigVersion = 1;
constexpr std::size_t kMinHevcConfigSize = 23;
constexpr std::size_t kMaxHevcConfigSize = 1048576;
constexpr std::uint8_t kMaxBitsPerChannel = 32;

// The ordered transformations and the stage each needs to be below.
constexpr std::uint8_t kCleanApertureStage = 1;
constexpr std::uint8_t kRotationStage = 2;
constexpr std::uint8_t kMirrorStage = 3;

// Claims the next stage of the transformation order for a `clap`, `irot` or `imir`: it must
// be essential, come from an item and follow no later transformation (nor itself).
Status claim_stage(std::uint8_t& stage, std::uint8_t claimed, PropertyOrigin origin,
                   const char* refused_text) {
  // Example: `clap` then `irot` raises the stage from 1 to 2. `irot` then `clap` fails because 2 ≥
  // 1, and a second `irot` fails because 2 ≥ 2.
  if (!origin.essential || origin.sample_entry || stage >= claimed) return fail(refused_text);
  stage = claimed;
  return {};
}

// The single byte of `irot` or `imir`, at most `max_value`.
Result<std::uint8_t> read_transformation_byte(std::span<const std::uint8_t> payload,
                                              std::uint8_t max_value, const char* invalid_text) {
  ByteReader reader = metadata_reader(payload);
  const std::uint8_t value = TRY(reader.u8());
  // The value is range-checked before expect_end, so an out-of-range byte fails with invalid_text
  // even when trailing bytes follow.
  if (value > max_value) return fail(invalid_text);
  TRY(expect_end(reader));
  return value;
}

}  // namespace

Status PropertyCollector::add(const StoredProperty& property, PropertyOrigin origin) {
  const std::span<const std::uint8_t> payload = property.payload;
  switch (four_cc_number(property.type)) {
    case four_cc_number(four_cc("av1C")): return read_av1_config(payload);
    case four_cc_number(four_cc("hvcC")): return read_hevc_config(payload);
    case four_cc_number(four_cc("colr")): return read_colour(payload, origin);
    case four_cc_number(four_cc("ispe")): return read_spatial_extent(payload);
    case four_cc_number(four_cc("pixi")): return read_pixel_info(payload);
    case four_cc_number(four_cc("pasp")): return check_pixel_aspect_ratio(payload);
    case four_cc_number(four_cc("clap")): return read_clean_aperture(payload, origin);
    case four_cc_number(four_cc("irot")): return read_rotation(payload, origin);
    case four_cc_number(four_cc("imir")): return read_mirror(payload, origin);
    case four_cc_number(four_cc("auxC")): return read_auxiliary_type(property);
    // `clli` and `mdcv` are accepted and ignored.
    case four_cc_number(four_cc("clli")):
    case four_cc_number(four_cc("mdcv")): return {};
  }
  // Any other type is skipped unless it is essential, in which case the error text names the type.
  if (origin.essential) return fail(kUnsupportedEssentialAvifProperty + four_cc_text(property.type));
  return {};
}

Status PropertyCollector::read_av1_config(std::span<const std::uint8_t> payload) {
  // The size is checked before the first byte is read, and a second `av1C` is refused. The payload
  // is kept whole as a span into the file bytes.
  if (properties_.av1_config || payload.size() < kMinAv1ConfigSize ||
      metadata_reader(payload).u8() != kAv1ConfigMarker)
    return fail(kInvalidAvifAv1Configuration);
  properties_.av1_config = payload;
  return {};
}

Status PropertyCollector::read_hevc_config(std::span<const std::uint8_t> payload) {
  // Accepted sizes run from 23 bytes to 1 MiB, and the first byte must equal kHevcConfigVersion.
  if (properties_.hevc_config || payload.size() < kMinHevcConfigSize ||
      payload.size() > kMaxHevcConfigSize || metadata_reader(payload).u8() != kHevcConfigVersion)
    return fail(kInvalidHeifHevcConfiguration);
  properties_.hevc_config = payload;
  return {};
}

Status PropertyCollector::read_colour(std::span<const std::uint8_t> payload,
                                      PropertyOrigin origin) {
  ByteReader reader = metadata_reader(payload);
  // The colour type is the first four bytes. What follows is either the nclx fields or the ICC
  // profile.
  const FourCc colour_type = four_cc_at(TRY(reader.take(4)));
  const auto rest = payload.subspan(reader.position());
  if (colour_type == four_cc("nclx")) return read_nclx(rest);
  if (colour_type == four_cc("prof") || colour_type == four_cc("rICC"))
    return read_icc_profile(rest);
  // An unknown colour type is ignored unless it is essential.
  if (origin.essential) return fail(kUnsupportedEssentialAvifColorProperty);
  return {};
}

Status PropertyCollector::read_nclx(std::span<const std::uint8_t> fields) {
  ByteReader reader = metadata_reader(fields);
  ColorCodePoints code_points;
  code_points.colour_primaries = TRY(reader.u16_be());
  code_points.transfer_characteristics = TRY(reader.u16_be());
  code_points.matrix_coefficients = TRY(reader.u16_be());
  const std::uint8_t range = TRY(reader.u8());
  // Duplicates are checked only after the fields are read, so a short second `nclx` fails on the
  // read instead.
  if (properties_.nclx) return fail(kDuplicateAvifNclx);
  // Only the top bit of the range byte is used, as full_range_flag, and the other seven bits must
  // be zero. Example: 0x80 is full range, 0x00 is limited, and 0x01 fails.
  if ((range & 0x7F) != 0) return fail(kInvalidAvifNclxRange);
  TRY(expect_end(reader));
  code_points.full_range_flag = (range & 0x80) != 0;
  properties_.nclx = code_points;
  return {};
}

Status PropertyCollector::read_icc_profile(std::span<const std::uint8_t> profile) {
  // `prof` and `rICC` fill the same field, so only one profile of either kind is accepted. It must
  // be non-empty and at most kMaxSourceProfileBytes.
  if (properties_.icc_profile || profile.empty() || profile.size() > kMaxSourceProfileBytes)
    return fail(kInvalidAvifIccProfileSize);
  properties_.icc_profile = profile;
  return {};
}

Status PropertyCollector::read_spatial_extent(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  TRY(read_box_version(reader, 0, kInvalidAvifSpatialExtent));
  // A second `ispe` is refused.
  if (properties_.spatial_extent) return fail(kInvalidAvifSpatialExtent);
  SpatialExtent extent;
  extent.width = TRY(reader.u32_be());
  extent.height = TRY(reader.u32_be());
  TRY(expect_end(reader));
  properties_.spatial_extent = extent;
  return {};
}

Status PropertyCollector::read_pixel_info(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  TRY(read_box_version(reader, 0, kInvalidAvifPixelInformation));
  if (properties_.pixel_info) return fail(kInvalidAvifPixelInformation);
  const std::uint8_t channels = TRY(reader.u8());
  // Example: three channels with precisions 8, 8, 8 give {3, 8}, while 8, 10, 8 fails as mixed
  // precision. Counts of 0 or 2 are refused.
  if (channels != 1 && channels != 3 && channels != 4) return fail(kUnsupportedAvifChannelCount);
  const std::uint8_t bits = TRY(reader.u8());
  if (bits == 0 || bits > kMaxBitsPerChannel) return fail(kUnsupportedAvifSamplePrecision);
  // The first channel's precision is already read, and the loop compares each remaining channel
  // with it.
  for (std::uint8_t channel = 1; channel < channels; ++channel)
    if (TRY(reader.u8()) != bits) return fail(kMixedAvifChannelPrecision);
  TRY(expect_end(reader));
  properties_.pixel_info = PixelInfo{channels, bits};
  return {};
}

Status PropertyCollector::read_clean_aperture(std::span<const std::uint8_t> payload,
                                              PropertyOrigin origin) {
  TRY(claim_stage(transformation_stage_, kCleanApertureStage, origin,
                  kInvalidAvifCleanApertureProperty));
  ByteReader reader = metadata_reader(payload);
  CleanAperture aperture;
  aperture.width_n = TRY(reader.u32_be());
  aperture.width_d = TRY(reader.u32_be());
  aperture.height_n = TRY(reader.u32_be());
  aperture.height_d = TRY(reader.u32_be());
  // The offset numerators are reinterpreted as signed, so an offset can move the crop left or up
  // of centre.
  aperture.horizontal_offset_n = static_cast<std::int32_t>(TRY(reader.u32_be()));
  aperture.horizontal_offset_d = TRY(reader.u32_be());
  aperture.vertical_offset_n = static_cast<std::int32_t>(TRY(reader.u32_be()));
  aperture.vertical_offset_d = TRY(reader.u32_be());
  TRY(expect_end(reader));
  properties_.clean_aperture = aperture;
  return {};
}

Status PropertyCollector::read_rotation(std::span<const std::uint8_t> payload,
                                        PropertyOrigin origin) {
  TRY(claim_stage(transformation_stage_, kRotationStage, origin, kInvalidAvifRotationProperty));
  // At most 3, which the rotation switch in output_to_source_position relies on.
  properties_.rotation = TRY(read_transformation_byte(payload, 3, kInvalidAvifRotation));
  return {};
}

Status PropertyCollector::read_mirror(std::span<const std::uint8_t> payload,
                                      PropertyOrigin origin) {
  TRY(claim_stage(transformation_stage_, kMirrorStage, origin, kInvalidAvifMirrorProperty));
  // Only axis 0 or 1 is accepted.
  properties_.mirror = TRY(read_transformation_byte(payload, 1, kInvalidAvifMirror));
  return {};
}

Status PropertyCollector::read_auxiliary_type(const StoredProperty& property) {
  ByteReader reader = metadata_reader(property.payload);
  TRY(read_box_version(reader, 0, kInvalidAvifAuxiliaryProperty));
  if (properties_.auxiliary_type) return fail(kInvalidAvifAuxiliaryProperty);
  // The type text is taken from the StoredProperty, not from this payload, and a property without
  // one fails.
  if (!property.auxiliary_type) return fail(kInvalidAvifAuxiliaryType);
  properties_.auxiliary_type = property.auxiliary_type;
  return {};
}

Status check_pixel_aspect_ratio(std::span<const std::uint8_t> payload) {
  ByteReader reader = metadata_reader(payload);
  const std::uint32_t horizontal_spacing = TRY(reader.u32_be());
  const std::uint32_t vertical_spacing = TRY(reader.u32_be());
  // Only square pixels are accepted: both spacings must be equal and non-zero. Example: 1:1
  // passes, while 4:3 and 0:0 fail.
  if (horizontal_spacing == 0 || horizontal_spacing != vertical_spacing)
    return fail(kAvifPixelAspectRatio);
  return expect_end(reader);
}

}  // namespace quib
