/*
 * Decides whether an embedded ICC profile can be imported. It parses the profile, classes its
 * colour space and builds a relative colorimetric transform to the sRGB working-space profile; the
 * transform is discarded and only its success matters.
 */
#include "layer-photo/icc/icc_acceptance.h"

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_transform.h"

namespace quib {
namespace {

Result<ColorClass> color_class(const IccProfile& profile) {
  switch (profile.color_space()) {
    case IccDataSpace::Rgb: return ColorClass::Rgb;
    case IccDataSpace::Gray: return ColorClass::Gray;
    case IccDataSpace::Cmyk: return ColorClass::Cmyk;
    case IccDataSpace::Other: break;
  }
  return fail(kUnsupportedIccSource);
}

}  // namespace

Result<ColorClass> accept_embedded_icc(const ProfileSource& source) {
  const IccProfile profile = TRY(parse_icc_profile(source));
  const ColorClass found = TRY(color_class(profile));
  const IccProfile destination = TRY(named_working_space_profile(WorkingSpace::Srgb));
  // Gray profiles need the gray transform form; RGB and CMYK both use the four-channel form.
  const IccTransformForm form =
      found == ColorClass::Gray ? IccTransformForm::Gray : IccTransformForm::FourChannel;
  TRY(build_icc_transform(profile, destination, false, RenderingIntent::RelativeColorimetric,
                          form));
  return found;
}

}  // namespace quib
