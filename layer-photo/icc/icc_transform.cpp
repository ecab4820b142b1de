/*
 * Builds an IccTransform between two profiles. It rejects black point compensation, classifies
 * each side as RGB, gray or CMYK, and uses the reader's matrix-shaper converter when both profiles
 * are matrix shapers. Otherwise it works on source_copy and destination_copy: the source copy may
 * get sRGB curves behind a pre-converter, and absolute colorimetry folds the media white ratio
 * into one copy. It then asks the engine for a float transform between the two copies.
 */
#include "layer-photo/icc/icc_transform.h"

#include <cmath>

#include "layer-photo/icc/icc_engine_call.h"

namespace quib {
namespace {

constexpr char kAbsoluteUnavailable[] =
    "Absolute color conversion between two non-matrix profiles is unavailable";
constexpr char kEngineTransformFailed[] = "Unsupported profile connection";
constexpr double kSameWhiteTolerance = 1e-8;

// Any space other than RGB, gray or CMYK fails with kUnsupportedIccSource before any converter or
// engine transform is built.
Result<bool> is_cmyk(const IccProfile& profile) {
  switch (profile.color_space()) {
    case IccDataSpace::Rgb:
    case IccDataSpace::Gray: return false;
    case IccDataSpace::Cmyk: return true;
    case IccDataSpace::Other: break;
  }
  return fail(kUnsupportedIccSource);
}

Status scale_colorants(IccProfile& profile, const Vector3& factors) {
  Colorants colorants = profile.colorants();
  for (Vector3& colorant : colorants)
    for (std::size_t i = 0; i < 3; ++i) colorant[i] *= factors[i];
  return profile.set_colorants(colorants);
}

// Absolute colorimetry by the reader: the media white ratio is folded into the colorants
// of whichever side is a matrix shaper.
Status fold_media_white_ratio(const IccProfile& source, const IccProfile& destination,
                              IccProfile& source_copy, IccProfile& destination_copy) {
  // The ratio is source white over destination white, component by component.
  const Vector3 ratio = TRY(media_white_ratio(source, destination));
  // Only one side is scaled: the source by the ratio or else the destination by its reciprocal,
  // because scaling both would apply the white ratio twice.
  if (source_copy.is_matrix_shaper()) return scale_colorants(source_copy, ratio);
  if (destination_copy.is_matrix_shaper())
    return scale_colorants(destination_copy, {1.0 / ratio[0], 1.0 / ratio[1], 1.0 / ratio[2]});
  // With no matrix-shaper side, absolute colorimetry is allowed only when the whites already agree
  // within 1e-8 per component; a component of 1.0000001 fails.
  for (double component : ratio)
    if (std::fabs(component - 1.0) > kSameWhiteTolerance) return fail(kAbsoluteUnavailable);
  return {};
}

// Only the Gray form gives a one-channel source layout; the destination is never given a gray
// layout.
cmsUInt32Number source_layout(IccTransformForm form, bool cmyk) {
  if (form == IccTransformForm::Gray) return TYPE_GRAY_FLT;
  return cmyk ? TYPE_CMYK_FLT : TYPE_RGBA_FLT;
}

}  // namespace

Result<IccTransform> build_icc_transform(const IccProfile& source, const IccProfile& destination,
                                         bool black_point_compensation, RenderingIntent intent,
                                         IccTransformForm form) {
  if (black_point_compensation) return fail(kBlackPointCompensationUnavailable);
  IccTransform transform;
  transform.source_is_cmyk = TRY(is_cmyk(source));
  transform.destination_is_cmyk = TRY(is_cmyk(destination));
  // Alpha is copied only for four-channel RGB on both sides, since a CMYK layout uses all four
  // channels for colour.
  transform.alpha_carried = form == IccTransformForm::FourChannel && !transform.source_is_cmyk &&
                            !transform.destination_is_cmyk;
  transform.direct_converter = TRY(build_matrix_shaper_converter(source, destination, intent));
  // The matrix-shaper path returns with engine left empty.
  if (transform.direct_converter) return transform;

  IccProfile source_copy = TRY(source.copy());
  IccProfile destination_copy = TRY(destination.copy());
  // The pre-converter is built before the white ratio is folded, so its matrix sees the copy's
  // colorants unscaled. Pixels are first re-encoded to the sRGB curves the engine then reads from
  // source_copy.
  if (source.is_matrix_shaper() && destination.has_lookup_tables()) {
    TRY(source_copy.set_rgb_curves(working_space_curve(WorkingSpace::Srgb)));
    transform.pre_converter = TRY(
        build_matrix_shaper_converter(source, source_copy, RenderingIntent::RelativeColorimetric));
  }
  if (intent == RenderingIntent::AbsoluteColorimetric)
    TRY(fold_media_white_ratio(source, destination, source_copy, destination_copy));

  // Created before cmsCreateTransform so that a refusal can carry the engine's own text.
  EngineCall call;
  const cmsUInt32Number flags = transform.alpha_carried ? cmsFLAGS_COPY_ALPHA : 0;
  cmsHTRANSFORM engine = cmsCreateTransform(
      source_copy.handle(), source_layout(form, transform.source_is_cmyk), destination_copy.handle(),
      transform.destination_is_cmyk ? TYPE_CMYK_FLT : TYPE_RGBA_FLT,
      static_cast<cmsUInt32Number>(intent), flags);
  if (engine == nullptr) return fail(call.failure_text(kEngineTransformFailed));
  // From here the transform owns the engine handle and releases it with cmsDeleteTransform.
  transform.engine.reset(engine);
  return transform;
}

}  // namespace quib
