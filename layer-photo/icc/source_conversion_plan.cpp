/*
 * Chooses how a source's samples become linear document-space values. HDR sources get a plain
 * matrix, and named working spaces get a decode table plus a matrix. Sources with profiles go to
 * the profile branch, which pairs the sample layout with the profile's colour space. That branch
 * picks a matrix-shaper table when both profiles are matrix shapers, and an engine transform
 * otherwise. Absolute colorimetry between a ProPhoto side and a non-ProPhoto side also goes
 * through the profile branch, using the named profile of the working space.
 */
#include "layer-photo/icc/source_conversion_plan.h"

#include "layer-photo/icc/icc_build.h"
#include "layer-photo/icc/icc_parse.h"
#include "layer-core/color/code_maximum.h"
#include "layer-core/color/transfer_curve.h"

namespace quib {
namespace {

constexpr char kHdrNeedsPrimaries[] = "HDR source needs explicit linear RGB primaries";
constexpr char kHdrLayouts[] = "HDR supports RGB and RGBA samples";
constexpr char kCmykSamplesNeedProfile[] = "CMYK source samples require an embedded CMYK profile";
constexpr char kSourceChannelsDisagree[] = "Source channels disagree with the embedded ICC profile";

Matrix3f narrowed(const Matrix3& matrix) {
  Matrix3f result;
  for (std::size_t row = 0; row < 3; ++row)
    for (std::size_t column = 0; column < 3; ++column)
      result[row][column] = static_cast<float>(matrix[row][column]);
  return result;
}

bool is_rgb_layout(ChannelLayout layout) {
  return layout == ChannelLayout::Rgb || layout == ChannelLayout::Rgba;
}

bool is_gray_layout(ChannelLayout layout) {
  return layout == ChannelLayout::Gray || layout == ChannelLayout::GrayAlpha;
}

Result<SourceConversionPlan> plan_hdr_source(const ColorDescription& description,
                                             WorkingSpace document_space,
                                             RenderingIntent intent) {
  // An HDR source with an embedded profile is refused; only named primaries are accepted.
  if (description.icc_profile) return fail(kHdrNeedsPrimaries);
  if (!is_rgb_layout(description.layout)) return fail(kHdrLayouts);
  const WorkingSpace source_space = description.working_space;
  const Matrix3 matrix = intent == RenderingIntent::AbsoluteColorimetric
                             ? working_space_matrix_absolute(source_space, document_space)
                             : working_space_matrix(source_space, document_space);
  return SourceConversionPlan{description,
                              LinearMatrixPlan{narrowed(matrix), source_space == document_space}};
}

Result<SourceConversionPlan> plan_named_source(const ColorDescription& description,
                                               WorkingSpace document_space,
                                               RenderingIntent intent) {
  // CMYK samples without a profile have no named-space path, so they are refused here rather than
  // decoded as RGB.
  if (description.layout == ChannelLayout::Cmyk) return fail(kCmykSamplesNeedProfile);
  const WorkingSpace source_space = description.working_space;
  // True when exactly one side is ProPhoto: ProPhoto to sRGB is true, while sRGB to DisplayP3 is
  // false.
  const bool whites_differ =
      (source_space == WorkingSpace::ProPhoto) != (document_space == WorkingSpace::ProPhoto);
  if (intent == RenderingIntent::AbsoluteColorimetric && whites_differ)
    return plan_icc_source_conversion(description, document_space, intent);
  // Reached for absolute intent only when the whites agree, so the relative matrix is used for it
  // as well.
  const std::uint32_t maximum = integer_code_maximum(description.sample_format);
  NamedTablePlan plan;
  // Widening before the +1 keeps a maximum of UINT32_MAX from wrapping to a size of zero.
  plan.decode_table.resize(std::size_t{maximum} + 1);
  for (std::uint32_t code = 0; code <= maximum; ++code)
    plan.decode_table[code] =
        static_cast<float>(decode_transfer(static_cast<double>(code) / maximum, source_space));
  plan.matrix = narrowed(working_space_matrix(source_space, document_space));
  plan.same_space = source_space == document_space;
  return SourceConversionPlan{description, std::move(plan)};
}

MatrixShaperPlan matrix_shaper_plan(const MatrixShaperConverter& converter,
                                    SampleFormat sample_format) {
  const std::uint32_t maximum = integer_code_maximum(sample_format);
  MatrixShaperPlan plan;
  // Three interleaved entries per code, so the green entry of code 2 sits at index 7.
  plan.decode_table.resize((std::size_t{maximum} + 1) * 3);
  for (std::uint32_t code = 0; code <= maximum; ++code) {
    const float value = static_cast<float>(code) / static_cast<float>(maximum);
    for (std::size_t channel = 0; channel < 3; ++channel)
      plan.decode_table[std::size_t{code} * 3 + channel] = converter.input_curves[channel](value);
  }
  // The matrix stays in double precision, unlike the narrowed matrices of the named-space plans.
  plan.matrix = converter.matrix;
  return plan;
}

}  // namespace

Result<SourceConversionPlan> plan_source_conversion(const ColorDescription& description,
                                                    WorkingSpace document_space,
                                                    bool black_point_compensation,
                                                    RenderingIntent intent) {
  if (black_point_compensation) return fail(kBlackPointCompensationUnavailable);
  // HDR is tested before the profile, so an HDR source with a profile fails in plan_hdr_source
  // instead of reaching the profile branch.
  if (is_hdr(description.sample_format))
    return plan_hdr_source(description, document_space, intent);
  if (description.icc_profile)
    return plan_icc_source_conversion(description, document_space, intent);
  return plan_named_source(description, document_space, intent);
}

Result<SourceConversionPlan> plan_icc_source_conversion(const ColorDescription& description,
                                                        WorkingSpace document_space,
                                                        RenderingIntent intent) {
  const IccProfile source = TRY(parse_icc_profile(profile_source(description)));
  // The destination is always the linear profile of the document space.
  const IccProfile destination = TRY(linear_working_space_profile(document_space));
  const IccDataSpace space = source.color_space();
  const ChannelLayout layout = description.layout;
  // CMYK samples need a CMYK profile, and gray samples need a gray one; each gets an engine
  // transform of its form.
  if (layout == ChannelLayout::Cmyk && space == IccDataSpace::Cmyk)
    return SourceConversionPlan{
        description, EngineCmykPlan{TRY(build_icc_transform(source, destination, false, intent,
                                                            IccTransformForm::FourChannel))}};
  if (is_gray_layout(layout) && space == IccDataSpace::Gray)
    return SourceConversionPlan{
        description, EngineGrayPlan{TRY(build_icc_transform(source, destination, false, intent,
                                                            IccTransformForm::Gray))}};
  const bool rgb_source = space == IccDataSpace::Rgb;
  // Gray samples may pair with an RGB space only when there is no embedded profile. This happens
  // when plan_named_source forwards a gray source under absolute colorimetry across ProPhoto.
  const bool rgb_pairing = (is_rgb_layout(layout) && rgb_source) ||
                           (is_gray_layout(layout) && rgb_source && !description.icc_profile);
  // Any other pairing is refused, such as RGB samples with a CMYK profile or gray samples with an
  // embedded RGB profile.
  if (!rgb_pairing) return fail(kSourceChannelsDisagree);
  std::optional<MatrixShaperConverter> converter =
      TRY(build_matrix_shaper_converter(source, destination, intent));
  // With two matrix shapers, the matrix-shaper table is used; otherwise the engine does the RGB
  // conversion.
  if (converter)
    return SourceConversionPlan{description,
                                matrix_shaper_plan(*converter, description.sample_format)};
  return SourceConversionPlan{
      description, EngineRgbPlan{TRY(build_icc_transform(source, destination, false, intent,
                                                         IccTransformForm::FourChannel))}};
}

}  // namespace quib
