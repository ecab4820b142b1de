/*
 * Imports a PNG photo in a fixed order. The prescan checks the signature and bounds the metadata,
 * then rewinds the input; PngDecoder then reads the header chunks. Exif, XMP and resolution are
 * worked out before the dimension and animation checks. A cICP transfer of 16 or 18 goes to
 * decode_hdr_png, and anything else goes to the SDR path here. Orientation is applied to the
 * result of either path.
 */
#include "layer-photo/photo/png/png_io.h"

#include <vector>

#include "layer-photo/icc/format_profiles.h"
#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/exif/exif_reader.h"
#include "layer-photo/photo/photo_metadata_merge.h"
#include "layer-photo/photo/png/hdr_png.h"
#include "layer-photo/photo/png/png_decoder.h"
#include "layer-photo/photo/png/png_prescan.h"
#include "layer-photo/photo/png/png_xmp.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/color/sample_byte_order.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr char kUnreadableIccProfile[] = "The PNG declares an unreadable ICC profile";
constexpr char kAnimatedPng[] = "Animated PNG is not a still-photo source";
constexpr char kPaletteExpansionFailed[] = "PNG palette expansion failed";
constexpr char kUnsupportedSampleDepth[] = "Unsupported PNG sample depth";
constexpr char kInterlacedOverBudget[] = "Interlaced PNG exceeds the decoded-image budget";

// The eXIf chunk read once: orientation and resolution (upright and without resolution when
// there is none) and the kept entries.
ExifReading png_exif(const PngHeaderInfo& header) {
  // Without an eXIf chunk the picture stays upright and has no Exif data.
  if (!header.exif) return {.placement = ExifOrientation{}, .data = std::nullopt};
  return read_exif(*header.exif);
}

PhotoMetadata png_metadata(const PngHeaderInfo& header, std::optional<ExifData> exif) {
  return merge_photo_metadata(std::move(exif), png_xmp_packet(header.international_texts), std::nullopt);
}

// A pHYs chunk decides alone: per metre with both values set, otherwise no resolution.
// Without one the Exif resolution stands.
ImageResolution png_resolution(const PngHeaderInfo& header, const ImageResolution& exif_resolution) {
  if (!header.physical_size) return exif_resolution;
  const PngPhysicalSize& size = *header.physical_size;
  // Example: pHYs 3780, 3780, unit 1 gives 3780/1 per metre. Unit 0 gives no resolution at all,
  // not the Exif one.
  if (size.unit != kPngUnitMetre || size.x_per_unit == 0 || size.y_per_unit == 0) return ImageResolution{};
  return {size.x_per_unit, 1, size.y_per_unit, 1, ResolutionUnit::PerMetre};
}

bool declares_hdr_transfer(const PngHeaderInfo& header) {
  // No cICP chunk, or any other transfer value, means the SDR path.
  return header.cicp && (header.cicp->transfer_characteristics == 16 || header.cicp->transfer_characteristics == 18);
}

Result<ChannelLayout> output_layout(std::uint8_t color_type) {
  switch (color_type) {
    case kPngGray: return ChannelLayout::Gray;
    case kPngGrayAlpha: return ChannelLayout::GrayAlpha;
    case kPngRgb: return ChannelLayout::Rgb;
    case kPngRgba: return ChannelLayout::Rgba;
    // png_set_expand turns indexed images into RGB, so a palette type arriving here means the
    // expansion did not happen.
    default: return fail(kPaletteExpansionFailed);
  }
}

Result<SampleFormat> output_sample_format(std::uint8_t bit_depth) {
  if (bit_depth == 8) return SampleFormat::U8;
  if (bit_depth == 16) return SampleFormat::U16;
  // Expansion raises depths below 8 to 8, so only 8 and 16 are expected.
  return fail(kUnsupportedSampleDepth);
}

PngColorChunks color_chunks(const PngHeaderInfo& header) {
  std::optional<std::span<const std::uint8_t>> profile;
  if (header.icc_profile) profile = std::span<const std::uint8_t>(*header.icc_profile);
  return PngColorChunks{.cicp = header.cicp, .iccp_profile = profile, .srgb = header.srgb, .gamma = header.gamma,
                        .chromaticities = header.chromaticities, .color_type = header.color_type};
}

Result<ColorDescription> sdr_description(PngDecoder& decoder) {
  // Must come first: the layout and sample format are those of the output rows, which only
  // start_output fixes.
  PngOutputFormat format = TRY(decoder.start_output());
  ChannelLayout layout = TRY(output_layout(format.color_type));
  SampleFormat sample_format = TRY(output_sample_format(format.bit_depth));
  PngColorResult color = TRY(png_color_to_profile(color_chunks(decoder.header())));
  ColorDescription description{.icc_profile = std::move(color.icc_profile),
                               .working_space = color.working_space,
                               .layout = layout,
                               .sample_format = sample_format,
                               .profile_assumed = color.profile_assumed};
  // Refuses a profile whose channel count does not fit the output layout.
  TRY(check_icc_channels(layout, profile_source(description)));
  return description;
}

// Rows as the decoder delivers them, the flag polled before each push; 16-bit rows are
// turned little-endian in place.
Status push_progressive_rows(PngDecoder& decoder, SourceBuilder& builder, bool wide_samples,
                             const CancelFlag& cancel) {
  std::vector<std::uint8_t> row(decoder.row_bytes());
  for (std::uint32_t y = 0; y < builder.height(); ++y) {
    TRY(decoder.read_row(row));
    // Cancellation is checked after each row is read, before the row is pushed.
    TRY(check_cancelled(cancel));
    // The decoder delivers 16-bit samples big-endian.
    if (wide_samples) reverse_u16_byte_order(row);
    TRY(push_source_row(builder, row));
  }
  return {};
}

// The whole de-interlaced frame at once, bounded by codec_budget; the flag is not polled.
Status push_interlaced_rows(PngDecoder& decoder, SourceBuilder& builder, bool wide_samples,
                            const ImportLimits& limits) {
  std::optional<std::uint64_t> frame_bytes = decoder.frame_bytes();
  // An interlaced image needs its whole frame in memory, because the passes fill rows out of
  // order; the frame is bounded by codec_budget.
  if (!frame_bytes || *frame_bytes > limits.codec_budget) return fail(kInterlacedOverBudget);
  std::vector<std::uint8_t> frame = TRY(zeroed_buffer(*frame_bytes));
  TRY(decoder.read_frame(frame));
  std::size_t stride = decoder.row_bytes();
  // The frame's size is exactly stride times height (read_frame requires it), so every step yields
  // a full row.
  for (std::size_t at = 0; at < frame.size(); at += stride) {
    std::span<std::uint8_t> row(frame.data() + at, stride);
    if (wide_samples) reverse_u16_byte_order(row);
    TRY(push_source_row(builder, row));
  }
  return {};
}

Result<DecodedSource> decode_sdr_png(PngDecoder decoder, const ImportLimits& limits, const CancelFlag& cancel) {
  ColorDescription description = TRY(sdr_description(decoder));
  bool wide_samples = description.sample_format == SampleFormat::U16;
  const PngHeaderInfo& header = decoder.header();
  SourceBuilder builder =
      TRY(new_source_builder(header.width, header.height, std::move(description), limits.decoded_budget));
  if (header.interlaced) {
    TRY(push_interlaced_rows(decoder, builder, wide_samples, limits));
  } else {
    TRY(push_progressive_rows(decoder, builder, wide_samples, cancel));
  }
  // Reads the chunks up to IEND, so damage after the image data still fails the import.
  TRY(decoder.finish());
  return finish_source(std::move(builder));
}

}  // namespace

Result<PhotoImport> import_png(ImportRequest request) {
  const ImportLimits& limits = request.limits;
  // Runs on the input before the decoder takes it over and leaves it at the first byte again.
  PngPrescan scan = TRY(prescan_png(request.input, limits.codec_budget));
  PngDecoder decoder = TRY(PngDecoder::open(std::move(request.input), limits.codec_budget));
  const PngHeaderInfo& header = decoder.header();
  // The prescan saw an iCCP chunk but the decoder could not inflate it; a cICP chunk lets the file
  // pass anyway.
  if (scan.has_iccp && !header.icc_profile && !header.cicp) return fail(kUnreadableIccProfile);
  ExifReading exif = png_exif(header);
  // A bad Exif orientation fails the whole import.
  ExifOrientation placement = TRY(std::move(exif.placement));
  PhotoMetadata metadata = png_metadata(header, std::move(exif.data));
  ImageResolution resolution = png_resolution(header, placement.resolution);
  // Checked before either decode path calls start_output, which makes the library allocate row
  // buffers for the width.
  TRY(check_dimensions(limits, header.width, header.height));
  if (header.animation_control) return fail(kAnimatedPng);
  DecodedSource source = declares_hdr_transfer(header)
                             ? TRY(decode_hdr_png(std::move(decoder), limits, request.cancel))
                             : TRY(decode_sdr_png(std::move(decoder), limits, request.cancel));
  source = TRY(apply_orientation(std::move(source), resolution, placement.orientation, limits.decoded_budget));
  return PhotoImport{.photo_metadata = std::move(metadata), .decoded_source = std::move(source)};
}

}  // namespace quib
