/*
 * Builds colour descriptions and checks an accepted profile's colour class against the image's
 * channel layout.
 */
#include "layer-photo/photo/color_description_checks.h"

#include "layer-photo/icc/icc_acceptance.h"

namespace quib {
namespace {

bool class_fits_layout(ColorClass found, ChannelLayout layout, bool embedded) {
  switch (layout) {
    case ChannelLayout::Gray:
    // Gray layouts take any class when the source is not embedded bytes, that is, a working space.
    case ChannelLayout::GrayAlpha: return found == ColorClass::Gray || !embedded;
    case ChannelLayout::Rgb:
    case ChannelLayout::Rgba: return found == ColorClass::Rgb;
    case ChannelLayout::Cmyk: return found == ColorClass::Cmyk;
  }
  // Reached only for a layout value outside the listed cases.
  return false;
}

}  // namespace

Status check_icc_channels(ChannelLayout layout, const ProfileSource& source) {
  const ColorClass found = TRY(accept_embedded_icc(source));
  if (!class_fits_layout(found, layout, std::holds_alternative<ContentRef>(source)))
    return fail(kChannelsDisagreeWithProfile);
  return {};
}

Result<ColorDescription> color_description(ChannelLayout layout, SampleFormat format,
                                           std::optional<std::vector<std::uint8_t>> icc_bytes) {
  // Fails before anything is built, since CMYK has no assumed space.
  if (layout == ChannelLayout::Cmyk && !icc_bytes) return fail(kCmykNeedsProfile);
  ColorDescription description;
  description.layout = layout;
  description.sample_format = format;
  description.profile_assumed = !icc_bytes;
  if (icc_bytes) description.icc_profile = new_byte_content(std::move(*icc_bytes));
  // The check runs after the description is filled in, because its profile source is taken from
  // it.
  TRY(check_icc_channels(layout, profile_source(description)));
  return description;
}

}  // namespace quib
