/*
 * Builds the pair of matrix-shaper conversions used around gain-map math and applies them to
 * single RGB values. The application profile, parsed or copied from the base, gets linear curves
 * before either converter is built, so both converters meet the same linear space. Both converters
 * use relative colorimetric intent.
 */
#include "layer-photo/icc/gainmap_color_converters.h"

#include "layer-photo/icc/icc_build.h"

namespace quib {
namespace {

constexpr char kNeedsMatrixProfile[] = "Gain maps require a matrix RGB color profile";
constexpr char kInvalidGainMapProfile[] = "Invalid gain-map color profile";

// The builder's empty result, for a pair it cannot convert, becomes the gain-map profile error.
Result<MatrixShaperConverter> required_converter(const IccProfile& source,
                                                 const IccProfile& destination) {
  std::optional<MatrixShaperConverter> converter = TRY(
      build_matrix_shaper_converter(source, destination, RenderingIntent::RelativeColorimetric));
  if (!converter) return fail(kInvalidGainMapProfile);
  return std::move(*converter);
}

}  // namespace

Result<GainMapColorConverters> gainmap_color_converters(
    const ProfileSource& base, const std::optional<ProfileSource>& application) {
  const IccProfile base_profile = TRY(parse_icc_profile(base));
  IccProfile application_profile =
      TRY(application ? parse_icc_profile(*application) : base_profile.copy());
  if (!base_profile.is_matrix_shaper() || !application_profile.is_matrix_shaper())
    return fail(kNeedsMatrixProfile);
  TRY(application_profile.set_rgb_curves(linear_curve()));
  MatrixShaperConverter into = TRY(required_converter(base_profile, application_profile));
  const IccProfile linear_srgb = TRY(linear_working_space_profile(WorkingSpace::Srgb));
  MatrixShaperConverter out_of = TRY(required_converter(application_profile, linear_srgb));
  return GainMapColorConverters{std::move(into), std::move(out_of)};
}

Rgb32 to_gainmap_space(const GainMapColorConverters& converters, const Rgb32& rgb) {
  return apply_matrix_shaper(converters.into, rgb);
}

Rgb32 from_gainmap_space(const GainMapColorConverters& converters, const Rgb32& rgb) {
  return apply_matrix_shaper(converters.out_of, rgb);
}

}  // namespace quib
