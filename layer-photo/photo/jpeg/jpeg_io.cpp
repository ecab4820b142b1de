/*
 * Reads a whole JPEG stream into memory under the codec budget, extracts its metadata and chooses
 * the gain-map HDR route or the SDR route. The SDR route opens a budgeted decoder and checks size,
 * precision and colour encoding. It then charges one builder band and the decoder's output,
 * decodes the whole picture and feeds it row by row to a source builder. Either result is then
 * oriented under the budget that the decoded tiles and the file bytes leave.
 */
#include "layer-photo/photo/jpeg/jpeg_io.h"

#include <algorithm>
#include <limits>

#include "layer-photo/photo/color_description_checks.h"
#include "layer-photo/photo/jpeg/gainmap_jpeg_import.h"
#include "layer-photo/photo/jpeg/jpeg_budget.h"
#include "layer-photo/photo/jpeg/jpeg_metadata.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/base/checked_math.h"
#include "layer-core/raster/resident_estimate.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::uint64_t kBuilderBandRows = 256;

// Seeks to the end and back so the reader resumes where it stood; a position beyond the signed
// 64-bit range could not be restored and is refused.
Result<std::uint64_t> stream_length(BufferedReader& input) {
  std::uint64_t position = TRY(input.logical_position());
  std::uint64_t end = TRY(input.seek(SeekOrigin::End, 0));
  if (position > std::uint64_t{std::numeric_limits<std::int64_t>::max()}) return fail(kImageSizeOverflow);
  TRY(input.seek(SeekOrigin::Start, static_cast<std::int64_t>(position)));
  return saturating_sub(end, position);
}

// The rows of the decoded picture into the builder; CMYK samples are stored inverted.
Status push_sdr_rows(std::span<const std::uint8_t> picture, std::size_t row_bytes, ChannelLayout layout,
                     SourceBuilder& builder) {
  // One scratch row is reused for inverted CMYK samples; for other layouts it stays empty and rows
  // pass straight from the picture.
  std::vector<std::uint8_t> inverted(layout == ChannelLayout::Cmyk ? row_bytes : 0);
  for (std::size_t at = 0; at < picture.size(); at += row_bytes) {
    std::span<const std::uint8_t> row = picture.subspan(at, row_bytes);
    if (layout == ChannelLayout::Cmyk) {
      std::ranges::transform(row, inverted.begin(), [](std::uint8_t v) { return std::uint8_t(255 - v); });
      row = inverted;
    }
    TRY(push_source_row(builder, row));
  }
  return {};
}

// Takes one builder band, then what the decoder's output takes, from the remaining budget;
// what is left is the builder's.
Result<std::uint64_t> take_output_budget(JpegDecoder& decoder, JpegSampleLayout sample_layout, std::uint64_t remaining) {
  // With three channels, a 4000-pixel-wide image reserves 3 * 4000 * 256 = 3072000 bytes here.
  std::uint64_t band = std::uint64_t{channel_count(sample_layout.layout)} * decoder.width() * kBuilderBandRows;
  if (remaining < band) return fail(kJpegOverCodecBudget);
  remaining -= band;
  Result<std::uint64_t> taken = decoder.prepare_output(sample_layout.output, remaining);
  // The decoder's refusal, carrying its byte counts, is prefixed with the budget text.
  if (!taken) return fail(jpeg_budget_error(taken.error()));
  return saturating_sub(remaining, *taken);
}

Result<SourceBuilder> sdr_source_builder(const JpegDecoder& decoder, ChannelLayout layout,
                                         const JpegMetadata& metadata, std::uint64_t byte_limit) {
  ColorDescription description = TRY(color_description(layout, SampleFormat::U8, metadata.icc_profile));
  return new_source_builder(decoder.width(), decoder.height(), std::move(description), byte_limit);
}

Result<DecodedSource> import_sdr_jpeg(std::span<const std::uint8_t> data, const JpegMetadata& metadata,
                                      const PhotoDecoderArguments& arguments, const ImportLimits& limits) {
  BudgetedJpegDecoder opened = TRY(jpeg_open_with_budget(data, data.size(), arguments.codec_memory_budget));
  JpegDecoder& decoder = opened.decoder;
  TRY(check_dimensions(limits, decoder.width(), decoder.height()));
  // Checked before the colour encoding, which a decoder opened without the library may not be
  // asked for.
  if (decoder.precision() != 8) return fail(kSdrJpegNeeds8Bit);
  JpegSampleLayout sample_layout = TRY(jpeg_accept_color_encoding(decoder, metadata.adobe_transform));
  std::uint64_t builder_limit = TRY(take_output_budget(decoder, sample_layout, opened.remaining));
  // The builder gets the smaller of the budget's leftover and the caller's decoded-byte cap.
  SourceBuilder builder = TRY(sdr_source_builder(decoder, sample_layout.layout, metadata,
                                                 std::min(builder_limit, arguments.max_decoded_bytes)));
  UninitializedBytes picture = TRY(decoder.decompress());
  TRY(push_sdr_rows(picture, decoder.row_bytes(), sample_layout.layout, builder));
  return finish_source(std::move(builder));
}

}  // namespace

Result<std::vector<std::uint8_t>> read_jpeg_stream(BufferedReader input, std::uint64_t limit) {
  std::uint64_t length = TRY(stream_length(input));
  if (length > limit) return fail(kJpegOverCodecBudget);
  // A failed allocation reads as over budget, like a length above the limit.
  Result<std::vector<std::uint8_t>> data = zeroed_buffer(length);
  if (!data) return fail(kJpegOverCodecBudget);
  TRY(input.read_exact(*data));
  input.close();
  return data;
}

Result<JpegSampleLayout> jpeg_accept_color_encoding(const JpegDecoder& decoder,
                                                    std::optional<std::uint8_t> adobe_transform) {
  switch (decoder.color_encoding()) {
    case JpegColorEncoding::Gray: return JpegSampleLayout{ChannelLayout::Gray, JpegOutputEncoding::Gray};
    case JpegColorEncoding::YCbCr:
    case JpegColorEncoding::Rgb: return JpegSampleLayout{ChannelLayout::Rgb, JpegOutputEncoding::Rgb};
    case JpegColorEncoding::Cmyk:
    case JpegColorEncoding::Ycck:
      // Without an Adobe segment, or with another transform value, the polarity of the CMYK
      // samples is unknown and the image is refused.
      if (!adobe_transform || (*adobe_transform != 0 && *adobe_transform != 2)) return fail(kCmykJpegPolarity);
      return JpegSampleLayout{ChannelLayout::Cmyk, JpegOutputEncoding::Cmyk};
    case JpegColorEncoding::Other: break;
  }
  return fail(kUnsupportedJpegColorEncoding);
}

Result<PhotoImport> import_jpeg(ImportRequest request) {
  const PhotoDecoderArguments& arguments = request.arguments;
  std::vector<std::uint8_t> data = TRY(read_jpeg_stream(std::move(request.input), arguments.codec_memory_budget));
  JpegMetadata metadata = TRY(extract_jpeg_metadata(data));
  // The HDR route takes the import limits and the cancel flag; the SDR route takes the metadata
  // and the decoder arguments.
  DecodedSource source =
      metadata.gain_map_sign
          ? TRY(import_gainmap_jpeg_hdr(data, data.size(), request.limits, request.cancel))
          : TRY(import_sdr_jpeg(data, metadata, arguments, request.limits));
  // The file bytes are still held in data, so they count against the budget with the decoded
  // tiles.
  std::uint64_t used = saturating_add<std::uint64_t>(sum_resident_tile_bytes(source), data.size());
  // Example: a 100000000 budget with 60000000 used leaves 40000000, then capped by
  // max_decoded_bytes; use above the budget leaves zero.
  std::uint64_t byte_limit = std::min(saturating_sub(arguments.codec_memory_budget, used), arguments.max_decoded_bytes);
  source = TRY(apply_orientation(std::move(source), metadata.resolution, metadata.orientation.value_or(1), byte_limit));
  return PhotoImport{.photo_metadata = std::move(metadata.metadata), .decoded_source = std::move(source)};
}

}  // namespace quib
