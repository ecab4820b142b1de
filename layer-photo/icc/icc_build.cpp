/*
 * Builds ICC profiles from a white point, three primaries and a tone curve by editing a copy of
 * the sRGB template. The edits are colorants adapted to D50, removal of the template's
 * chromaticity tag, D50 white points, a Bradford adaptation tag, the curves and a description. The
 * working-space helpers feed it a space's own chromaticities with its curve or a linear one.
 */
#include "layer-photo/icc/icc_build.h"

#include <array>
#include <cmath>

#include "layer-photo/icc/matrix_shaper_converter.h"
#include "layer-core/color/matrix3.h"

namespace quib {
namespace {

constexpr char kBuiltDescription[] = "Custom RGB/gray profile";

// y must be positive because converting xy to XYZ divides by it; x + y may exceed 1 only by a
// rounding margin of 0.00001.
bool valid_chromaticity(Chromaticity xy) {
  return std::isfinite(xy.x) && xy.x >= 0.0 && std::isfinite(xy.y) && xy.y > 0.0 &&
         xy.x + xy.y <= 1.00001;
}

Chromaticity narrowed(Chromaticity xy) {
  return {static_cast<float>(xy.x), static_cast<float>(xy.y)};
}

// The engine's colorimetry: the primaries (narrowed to 32-bit floats) as XYZ relative to
// the white, adapted from the white to D50 with Bradford.
Colorants rgb_colorimetry(Chromaticity white, const Primaries& primaries) {
  const Primaries narrow = {narrowed(primaries.red), narrowed(primaries.green),
                            narrowed(primaries.blue)};
  const Matrix3 to_d50 = multiply_matrix3(bradford_adaptation(white, kIccD50White),
                                          rgb_to_xyz_matrix(narrow, white));
  Colorants colorants;
  // The matrix holds one channel per column while colorants holds one per row, so this transposes
  // it.
  for (std::size_t channel = 0; channel < 3; ++channel)
    for (std::size_t component = 0; component < 3; ++component)
      colorants[channel][component] = to_d50[component][channel];
  return colorants;
}

Result<IccProfile> working_space_profile(WorkingSpace space, const ToneCurve& curve) {
  return build_rgb_profile(working_space_white(space), working_space_primaries(space), curve,
                           false);
}

}  // namespace

Result<IccProfile> build_rgb_profile(Chromaticity white, const Primaries& primaries,
                                     const ToneCurve& curve, bool gray) {
  for (Chromaticity xy : {white, primaries.red, primaries.green, primaries.blue})
    if (!valid_chromaticity(xy)) return fail(kInvalidIccChromaticities);
  IccProfile profile = IccProfile::srgb_template();
  const Colorants colorants = rgb_colorimetry(white, primaries);
  TRY(profile.set_colorants(colorants));
  // The template's chromaticity tag names the sRGB primaries; a built profile has its own.
  TRY(profile.remove_tag(cmsSigChromaticityTag));
  const Vector3 d50 = chromaticity_to_xyz(kIccD50White);
  profile.set_white_point(d50);
  TRY(profile.set_media_white_point(d50));
  TRY(profile.set_chromatic_adaptation(bradford_adaptation(white, kIccD50White)));
  if (gray) {
    TRY(profile.make_gray(curve));
  } else {
    TRY(profile.set_rgb_curves(curve));
  }
  // The colorants were computed before the tag edits but are checked only here; non-finite ones
  // fail with the same chromaticity error.
  if (!all_entries_finite(colorants)) return fail(kInvalidIccChromaticities);
  TRY(set_profile_description(profile, kBuiltDescription));
  return profile;
}

Status set_profile_description(IccProfile& profile, std::string_view text) {
  return profile.set_description(text);
}

std::string_view working_space_description(WorkingSpace space) {
  switch (space) {
    case WorkingSpace::Srgb: return "sRGB";
    case WorkingSpace::DisplayP3: return "Display P3";
    case WorkingSpace::AdobeRgb: return "Adobe RGB (1998)";
    case WorkingSpace::ProPhoto: return "ProPhoto RGB";
  }
  // A value outside the four named spaces falls back to sRGB.
  return "sRGB";
}

Result<IccProfile> named_working_space_profile(WorkingSpace space) {
  IccProfile profile = TRY(working_space_profile(space, working_space_curve(space)));
  TRY(set_profile_description(profile, working_space_description(space)));
  return profile;
}

// Unlike the named profile, this one keeps the builder's generic description.
Result<IccProfile> linear_working_space_profile(WorkingSpace space) {
  return working_space_profile(space, linear_curve());
}

}  // namespace quib
