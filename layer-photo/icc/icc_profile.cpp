/*
 * Wraps an lcms2 profile handle together with a white point and, when the profile was opened from
 * bytes, those bytes. Readers fetch tags through the engine and report a missing tag as null,
 * nullopt or NaN. Every tag writer goes through write_tag, which drops the kept bytes. So copy()
 * reopens unchanged bytes, but rebuilds a changed or built profile header field by header field
 * and tag by tag. Engine calls that can fail run under an EngineCall, whose failure text replaces
 * the generic "Invalid ICC profile".
 */
#include "layer-photo/icc/icc_profile.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "layer-photo/icc/icc_engine_call.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/base/invariant.h"

namespace quib {
namespace {

// Three s15Fixed16 numbers (X, Y, Z) at bytes 68 to 79 of the 128-byte header.
constexpr std::size_t kHeaderIlluminantOffset = 68;
constexpr std::size_t kHeaderSize = 128;

constexpr std::array<cmsTagSignature, 3> kColorantTags = {
    cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
constexpr std::array<cmsTagSignature, 3> kRgbCurveTags = {cmsSigRedTRCTag, cmsSigGreenTRCTag,
                                                          cmsSigBlueTRCTag};
constexpr std::array<cmsTagSignature, 3> kDeviceToConnectionTags = {
    cmsSigAToB0Tag, cmsSigAToB1Tag, cmsSigAToB2Tag};
constexpr std::array<cmsTagSignature, 3> kConnectionToDeviceTags = {
    cmsSigBToA0Tag, cmsSigBToA1Tag, cmsSigBToA2Tag};

// Signed 16.16 fixed point: 0x0000F6D6 is 63190 / 65536, about 0.9642, and 0xFFFF0000 reads as
// -1.0.
double s15_fixed16(std::uint32_t bits) { return static_cast<std::int32_t>(bits) / 65536.0; }

// The header illuminant of profile bytes (checked to hold a whole header before opening).
Result<Vector3> header_illuminant(const std::vector<std::uint8_t>& bytes) {
  ByteReader field = TRY(ByteReader(bytes, kInvalidIccProfile).at(kHeaderIlluminantOffset));
  const double x = s15_fixed16(TRY(field.u32_be()));
  const double y = s15_fixed16(TRY(field.u32_be()));
  const double z = s15_fixed16(TRY(field.u32_be()));
  return Vector3{x, y, z};
}

std::optional<Vector3> read_xyz_tag(cmsHPROFILE profile, cmsTagSignature tag) {
  // The engine returns null for a missing tag and for one it cannot read; both give nullopt.
  const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tag));
  if (xyz == nullptr) return std::nullopt;
  return Vector3{xyz->X, xyz->Y, xyz->Z};
}

bool any_tag(cmsHPROFILE profile, const std::array<cmsTagSignature, 3>& tags) {
  for (cmsTagSignature tag : tags)
    if (cmsIsTag(profile, tag)) return true;
  return false;
}

cmsCIEXYZ engine_xyz(const Vector3& xyz) { return {xyz[0], xyz[1], xyz[2]}; }

}  // namespace

Result<IccProfile> IccProfile::open_with_white(const SharedBytes& bytes, const Vector3& white) {
  EngineCall call;
  // The size cast is lossless because open requires the size to fit in cmsUInt32Number, and copy()
  // only passes bytes that came through open.
  cmsHPROFILE profile =
      cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size()));
  if (profile == nullptr) return fail(call.failure_text(kInvalidIccProfile));
  // The bytes stay with the profile so that copy() can reopen them.
  return IccProfile(profile, white, bytes);
}

Result<IccProfile> IccProfile::open(SharedBytes bytes) {
  // A whole header is needed for the illuminant. The 32-bit bound holds because open_with_white
  // narrows the size.
  require_invariant(bytes->size() >= kHeaderSize &&
                        bytes->size() <= std::numeric_limits<cmsUInt32Number>::max(),
                    "ICC bytes are checked before they are opened");
  const Vector3 white = TRY(header_illuminant(*bytes));
  return open_with_white(bytes, white);
}

IccProfile IccProfile::srgb_template() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  require_invariant(profile != nullptr, "The engine builds its sRGB profile");
  const cmsCIEXYZ* d50 = cmsD50_XYZ();
  // No source bytes are kept, so copy() rebuilds this profile tag by tag.
  return IccProfile(profile, {d50->X, d50->Y, d50->Z}, nullptr);
}

Result<IccProfile> IccProfile::copy() const {
  // Reopening keeps white_point_, which set_white_point may have changed since open without
  // dropping the bytes.
  if (original_) return open_with_white(original_, white_point_);
  // Tag by tag, so that the copy keeps the exact values rather than their encoded form.
  EngineCall call;
  cmsHPROFILE copied = cmsCreateProfilePlaceholder(nullptr);
  if (copied == nullptr) return fail(call.failure_text(kInvalidIccProfile));
  // Built before the header fields are copied, so the placeholder handle is released on any failed
  // write below.
  IccProfile result(copied, white_point_, nullptr);
  cmsSetEncodedICCversion(copied, cmsGetEncodedICCversion(handle()));
  cmsSetDeviceClass(copied, cmsGetDeviceClass(handle()));
  cmsSetColorSpace(copied, cmsGetColorSpace(handle()));
  cmsSetPCS(copied, cmsGetPCS(handle()));
  cmsSetHeaderRenderingIntent(copied, cmsGetHeaderRenderingIntent(handle()));
  cmsSetHeaderFlags(copied, cmsGetHeaderFlags(handle()));
  const cmsInt32Number tag_count = cmsGetTagCount(handle());
  for (cmsInt32Number i = 0; i < tag_count; ++i) {
    const cmsTagSignature tag = cmsGetTagSignature(handle(), static_cast<cmsUInt32Number>(i));
    // Tags the engine cannot read are left out of the copy rather than failing it.
    if (const void* data = cmsReadTag(handle(), tag)) TRY(result.write_tag(tag, data));
  }
  return result;
}

IccDataSpace IccProfile::color_space() const {
  switch (cmsGetColorSpace(handle())) {
    case cmsSigRgbData: return IccDataSpace::Rgb;
    case cmsSigGrayData: return IccDataSpace::Gray;
    case cmsSigCmykData: return IccDataSpace::Cmyk;
    default: return IccDataSpace::Other;
  }
}

bool IccProfile::connection_space_is_xyz() const { return cmsGetPCS(handle()) == cmsSigXYZData; }

bool IccProfile::is_image_device_class() const {
  const cmsProfileClassSignature device_class = cmsGetDeviceClass(handle());
  // Any other class, including one not named here, counts as an image device class.
  return device_class != cmsSigLinkClass && device_class != cmsSigAbstractClass &&
         device_class != cmsSigNamedColorClass;
}

Colorants IccProfile::colorants() const {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  Colorants colorants;
  for (std::size_t i = 0; i < 3; ++i)
    colorants[i] = read_xyz_tag(handle(), kColorantTags[i]).value_or(Vector3{nan, nan, nan});
  return colorants;
}

std::optional<Vector3> IccProfile::media_white_point() const {
  return read_xyz_tag(handle(), cmsSigMediaWhitePointTag);
}

Vector3 IccProfile::media_white() const { return media_white_point().value_or(white_point_); }

std::optional<Matrix3> IccProfile::chromatic_adaptation() const {
  const auto* entries =
      static_cast<const cmsFloat64Number*>(cmsReadTag(handle(), cmsSigChromaticAdaptationTag));
  if (entries == nullptr) return std::nullopt;
  Matrix3 adaptation;
  // Row-major: entry i goes to row i / 3 and column i % 3, so entry 5 is row 1, column 2.
  for (std::size_t i = 0; i < 9; ++i) adaptation[i / 3][i % 3] = entries[i];
  return adaptation;
}

const cmsToneCurve* IccProfile::rgb_curve(std::size_t channel) const {
  // at() throws for a channel above 2.
  return static_cast<const cmsToneCurve*>(cmsReadTag(handle(), kRgbCurveTags.at(channel)));
}

bool IccProfile::has_rgb_curves() const {
  return rgb_curve(0) != nullptr && rgb_curve(1) != nullptr && rgb_curve(2) != nullptr;
}

bool IccProfile::has_lookup_tables() const {
  return any_tag(handle(), kDeviceToConnectionTags) || any_tag(handle(), kConnectionToDeviceTags);
}

bool IccProfile::has_device_to_connection_tables() const {
  return any_tag(handle(), kDeviceToConnectionTags);
}

bool IccProfile::is_matrix_shaper() const {
  // A lookup table in either direction disqualifies the profile.
  return color_space() == IccDataSpace::Rgb && connection_space_is_xyz() && has_rgb_curves() &&
         !has_lookup_tables();
}

Status IccProfile::write_tag(cmsTagSignature tag, const void* data) {
  // Dropped before the write, so even a failed write leaves copy() rebuilding from the handle
  // rather than reopening stale bytes.
  original_.reset();
  EngineCall call;
  // A null data pointer asks the engine to delete the tag, which remove_tag relies on.
  if (!cmsWriteTag(handle(), tag, data)) return fail(call.failure_text(kInvalidIccProfile));
  return {};
}

Status IccProfile::set_colorants(const Colorants& colorants) {
  for (std::size_t i = 0; i < 3; ++i) {
    const cmsCIEXYZ xyz = engine_xyz(colorants[i]);
    TRY(write_tag(kColorantTags[i], &xyz));
  }
  return {};
}

Status IccProfile::set_media_white_point(const Vector3& white) {
  const cmsCIEXYZ xyz = engine_xyz(white);
  return write_tag(cmsSigMediaWhitePointTag, &xyz);
}

Status IccProfile::set_chromatic_adaptation(const Matrix3& adaptation) {
  std::array<cmsFloat64Number, 9> entries;
  for (std::size_t i = 0; i < 9; ++i) entries[i] = adaptation[i / 3][i % 3];
  return write_tag(cmsSigChromaticAdaptationTag, entries.data());
}

Status IccProfile::set_rgb_curve(std::size_t channel, const ToneCurve& curve) {
  // Converting first means a curve the engine refuses leaves the profile untouched.
  const EngineCurve engine = TRY(engine_curve(curve));
  return write_tag(kRgbCurveTags.at(channel), engine.get());
}

Status IccProfile::set_rgb_curves(const ToneCurve& curve) {
  for (std::size_t channel = 0; channel < 3; ++channel) TRY(set_rgb_curve(channel, curve));
  return {};
}

Status IccProfile::make_gray(const ToneCurve& curve) {
  const EngineCurve engine = TRY(engine_curve(curve));
  // The colour space is set on the handle directly, bypassing write_tag, so the kept bytes are
  // dropped here.
  original_.reset();
  cmsSetColorSpace(handle(), cmsSigGrayData);
  TRY(write_tag(cmsSigGrayTRCTag, engine.get()));
  // remove_tag passes over RGB curves that are already absent.
  for (cmsTagSignature tag : kRgbCurveTags) TRY(remove_tag(tag));
  return {};
}

Status IccProfile::set_description(std::string_view text) {
  std::unique_ptr<cmsMLU, decltype(&cmsMLUfree)> description(cmsMLUalloc(nullptr, 1), cmsMLUfree);
  // The engine takes a null-terminated string, which a string_view does not guarantee.
  const std::string terminated(text);
  EngineCall call;
  if (!description || !cmsMLUsetASCII(description.get(), "en", "US", terminated.c_str()))
    return fail(call.failure_text(kInvalidIccProfile));
  return write_tag(cmsSigProfileDescriptionTag, description.get());
}

Status IccProfile::remove_tag(cmsTagSignature tag) {
  // A missing tag succeeds without a write, so the kept bytes are not dropped.
  if (!cmsIsTag(handle(), tag)) return {};
  return write_tag(tag, nullptr);
}

}  // namespace quib
