/*
 * Decodes a gain-map JPEG into a half-float RGBA source. `decode_gainmap_jpeg` parses the
 * container, opens both images only for their sizes, and checks the dimensions and the output
 * budget before it decompresses anything. It then decodes the base and the gain map to 8-bit RGB,
 * charging the base's samples against the codec budget that the gain map's decode receives.
 * `import_gainmap_jpeg_hdr` applies the gain map row by row and writes each row to a
 * `SourceBuilder` bounded by the decoded budget.
 */
#include "layer-photo/photo/jpeg/gainmap_jpeg_import.h"

#include <cstring>
#include <optional>
#include <vector>

#include "layer-photo/icc/icc_parse.h"
#include "layer-photo/photo/jpeg/gainmap_jpeg_container.h"
#include "layer-photo/photo/jpeg/jpeg_budget.h"
#include "layer-photo/photo/jpeg/jpeg_metadata.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/color/hdr_samples.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

// Bytes per base pixel of the reconstruction's output, with four times the file and 8 MiB,
// must fit the codec budget and 16 GiB.
constexpr std::uint64_t kOutputBytesPerPixel = 96;
constexpr std::uint64_t kOutputFixedBytes = 8388608;
constexpr std::uint64_t kOutputCeiling = 17179869184;
// Four F16 channels of two bytes each per output pixel.
constexpr std::size_t kHalfPixelBytes = 8;

ColorDescription hdr_description() {
  return ColorDescription{.icc_profile = std::nullopt,
                          .working_space = WorkingSpace::Srgb,
                          .layout = ChannelLayout::Rgba,
                          .sample_format = SampleFormat::F16,
                          .profile_assumed = false};
}

Status check_output_budget(PictureSize base, std::uint64_t file_size, const ImportLimits& limits) {
  // Example: a 1000 by 1000 base with a 5,000,000-byte file needs 96,000,000 + 20,000,000 +
  // 8,388,608 = 124,388,608 bytes. Saturating arithmetic turns any overflow into a total over the
  // limit, so it fails.
  std::uint64_t output = saturating_mul<std::uint64_t>(saturating_mul<std::uint64_t>(kOutputBytesPerPixel, base.width),
                                                       base.height);
  output = saturating_add(saturating_add(output, saturating_mul<std::uint64_t>(4, file_size)), kOutputFixedBytes);
  if (output > std::min(limits.codec_budget, kOutputCeiling)) return fail(kGainMapOutputOverBudget);
  return {};
}

// Opens an image of the pair for its size and drops the decoder again.
Result<PictureSize> opened_size(std::span<const std::uint8_t> image, std::uint64_t file_size,
                                const ImportLimits& limits) {
  // The decoder is released on return, so only its size outlives this call.
  BudgetedJpegDecoder opened = TRY(jpeg_open_with_budget(image, file_size, limits.codec_budget));
  return PictureSize{opened.decoder.width(), opened.decoder.height()};
}

// The ICC profile of an image as shared bytes; none when it has none.
Result<std::optional<ProfileSource>> embedded_profile(std::span<const std::uint8_t> image) {
  JpegMetadata metadata = TRY(extract_jpeg_metadata(image));
  if (!metadata.icc_profile) return std::nullopt;
  return ProfileSource(new_byte_content(std::move(*metadata.icc_profile)));
}

Result<GainMapColorConverters> pair_converters(const GainMapJpegContainer& container) {
  std::optional<ProfileSource> base = TRY(embedded_profile(container.primary));
  std::optional<ProfileSource> application;
  // The gain map's own profile is required only when the metadata says not to use the base color
  // space; if it is missing, the pair fails.
  if (!container.metadata.use_base_color_space) {
    application = TRY(embedded_profile(container.gain_map));
    if (!application) return fail(kGainMapProfileMissing);
  }
  // A base image without a profile is taken as sRGB.
  if (!base) base = ProfileSource(WorkingSpace::Srgb);
  return gainmap_color_converters(*base, application);
}

bool decodes_to_rgb(const JpegDecoder& decoder) {
  // Only 8-bit grayscale, YCbCr or RGB images are decoded here; any other precision or encoding
  // fails with kGainMapNeeds8BitRgb.
  if (decoder.precision() != 8) return false;
  JpegColorEncoding encoding = decoder.color_encoding();
  return encoding == JpegColorEncoding::Gray || encoding == JpegColorEncoding::YCbCr ||
         encoding == JpegColorEncoding::Rgb;
}

Status push_hdr_rows(const DecodedGainMapJpeg& decoded, SourceBuilder& builder, const CancelFlag& cancel) {
  std::uint32_t width = decoded.base.size.width;
  // The row buffers are allocated once and reused for every row.
  std::vector<RgbaFloat> hdr_row(width);
  std::vector<RgbaFloat> sdr_row(width);
  std::vector<std::uint8_t> output_row(std::size_t{width} * kHalfPixelBytes);
  for (std::uint32_t y = 0; y < decoded.base.size.height; ++y) {
    TRY(check_cancelled(cancel));
    TRY(apply_jpeg_gainmap_row(decoded, y, hdr_row, sdr_row));
    for (std::uint32_t x = 0; x < width; ++x) {
      const RgbaFloat& pixel = hdr_row[x];
      // A pixel that cannot be converted aborts the whole import.
      std::uint64_t halves = TRY(hdr_pixel_to_f16(pixel[0], pixel[1], pixel[2], pixel[3]));
      // The packed halves are copied as one 64-bit word into the pixel's 8 bytes.
      std::memcpy(output_row.data() + std::size_t{x} * kHalfPixelBytes, &halves, kHalfPixelBytes);
    }
    TRY(push_source_row(builder, output_row));
  }
  return {};
}

}  // namespace

Result<DecodedJpegImage> decode_gainmap_jpeg_images(std::span<const std::uint8_t> image, std::uint64_t file_size,
                                                    const ImportLimits& limits, const CancelFlag& cancel) {
  TRY(check_cancelled(cancel));
  BudgetedJpegDecoder opened = TRY(jpeg_open_with_budget(image, file_size, limits.codec_budget));
  JpegDecoder& decoder = opened.decoder;
  if (!decodes_to_rgb(decoder)) return fail(kGainMapNeeds8BitRgb);
  // Output is prepared within the budget that remains after opening, `opened.remaining`.
  TRY(decoder.prepare_output(JpegOutputEncoding::Rgb, opened.remaining));
  DecodedJpegImage decoded{.samples = TRY(decoder.decompress()), .byte_size = 0,
                           .size = {decoder.width(), decoder.height()}};
  // byte_size counts the decompressed samples; the caller charges it against the codec budget.
  decoded.byte_size = decoded.samples.size();
  TRY(check_cancelled(cancel));
  return decoded;
}

Result<DecodedGainMapJpeg> decode_gainmap_jpeg(std::span<const std::uint8_t> file, std::uint64_t file_size,
                                               ImportLimits limits, const CancelFlag& cancel) {
  TRY(check_cancelled(cancel));
  GainMapJpegContainer container = TRY(parse_gainmap_jpeg_container(file));
  PictureSize base = TRY(opened_size(container.primary, file_size, limits));
  // The base is checked against max_dimension directly, and then against the output budget, before
  // the gain map is opened at all.
  if (base.width < 1 || base.height < 1 || base.width > limits.max_dimension || base.height > limits.max_dimension)
    return fail(kDimensionLimitExceeded);
  TRY(check_output_budget(base, file_size, limits));
  PictureSize gain_map = TRY(opened_size(container.gain_map, file_size, limits));
  TRY(check_dimensions(limits, gain_map.width, gain_map.height));
  // A gain map may be smaller than the base, but never larger.
  if (gain_map.width > base.width || gain_map.height > base.height) return fail(kGainMapLargerThanBase);
  GainMapColorConverters converters = TRY(pair_converters(container));
  DecodedJpegImage base_image = TRY(decode_gainmap_jpeg_images(container.primary, file_size, limits, cancel));
  if (base_image.byte_size > limits.codec_budget) return fail(kJpegOverCodecBudget);
  // limits is a copy, so this deduction reaches only the gain map's decode. Example: a codec
  // budget of 300,000,000 and a base of 48,000,000 decoded bytes leave 252,000,000 for the gain
  // map.
  limits.codec_budget -= base_image.byte_size;
  DecodedJpegImage gain_map_image = TRY(decode_gainmap_jpeg_images(container.gain_map, file_size, limits, cancel));
  return DecodedGainMapJpeg{.base = std::move(base_image),
                            .gain_map = std::move(gain_map_image),
                            .metadata = container.metadata,
                            .converters = std::move(converters)};
}

Result<DecodedSource> import_gainmap_jpeg_hdr(std::span<const std::uint8_t> file, std::uint64_t file_size,
                                              const ImportLimits& limits, const CancelFlag& cancel) {
  DecodedGainMapJpeg decoded = TRY(decode_gainmap_jpeg(file, file_size, limits, cancel));
  PictureSize base = decoded.base.size;
  // The builder is bounded by the decoded budget, not by the codec budget.
  SourceBuilder builder = TRY(new_source_builder(base.width, base.height, hdr_description(), limits.decoded_budget));
  TRY(push_hdr_rows(decoded, builder, cancel));
  return finish_source(std::move(builder));
}

}  // namespace quib
