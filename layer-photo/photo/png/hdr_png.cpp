/*
 * Decodes a PNG whose cICP chunk declares PQ-coded, full-range 16-bit RGB or RGBA into a
 * half-float source in linear sRGB. check_hdr_header validates the header and starts the decoder's
 * output, which decode_hdr_png relies on when it reads the output format and row size. Each row is
 * then read, checked for cancellation, converted through the PQ table and the primaries matrix,
 * and pushed to the source builder.
 */
#include "layer-photo/photo/png/hdr_png.h"

#include <vector>

#include "layer-photo/icc/pq_lut.h"
#include "layer-core/base/byte_reader.h"
#include "layer-core/color/hdr_samples.h"
#include "layer-core/color/working_space.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

constexpr std::uint8_t kTransferPq = 16;
constexpr std::uint8_t kPrimariesBt709 = 1;
constexpr std::uint8_t kPrimariesBt2020 = 9;
constexpr std::uint8_t kPrimariesDisplayP3 = 12;

// The checks in the order the user meets them: the first that fails is reported.
Status check_hdr_header(PngDecoder& decoder, const ImportLimits& limits) {
  const PngHeaderInfo& header = decoder.header();
  if (!header.cicp) return fail("Missing HDR PNG interpretation");
  const PngCicp& cicp = *header.cicp;
  if (cicp.transfer_characteristics != kTransferPq)
    return fail("HLG PNG is not supported; convert to full-range 16-bit PQ PNG");
  if (cicp.matrix_coefficients != 0 || !cicp.full_range) return fail("HDR PNG requires full-range RGB");
  if (header.interlaced) return fail("Interlaced HDR PNG is not supported; save a non-interlaced PQ PNG");
  TRY(check_dimensions(limits, header.width, header.height));
  // This starts the decoder's output, so the output format read later exists only once the earlier
  // checks, dimensions included, have passed.
  PngOutputFormat format = TRY(decoder.start_output());
  if (format.bit_depth != 16) return fail("HDR PNG requires 16-bit PQ samples");
  if (format.color_type != kPngRgb && format.color_type != kPngRgba) return fail("HDR PNG requires RGB or RGBA samples");
  return {};
}

// Linear RGB of the cICP primaries to linear sRGB.
Result<Matrix3> primaries_matrix(std::uint8_t color_primaries) {
  switch (color_primaries) {
    // BT.709 primaries are sRGB's, so this maps sRGB to itself.
    case kPrimariesBt709: return working_space_matrix(WorkingSpace::Srgb, WorkingSpace::Srgb);
    case kPrimariesBt2020: return rec2020_to_srgb_matrix();
    case kPrimariesDisplayP3: return working_space_matrix(WorkingSpace::DisplayP3, WorkingSpace::Srgb);
    default: return fail("HDR PNG primaries must be sRGB, Display P3 or BT.2020");
  }
}

// Turns one row of big-endian PQ codes into half floats, `channels` (3 or 4) per pixel.
Status convert_row(std::span<const std::uint8_t> codes, std::span<std::uint8_t> halves, std::uint32_t channels,
                   const std::vector<double>& pq, const Matrix3& matrix) {
  ByteReader samples(codes);
  // Bytes beyond whole pixels are ignored; a pixel is 6 bytes for RGB and 8 for RGBA.
  std::size_t pixels = codes.size() / (2 * channels);
  for (std::size_t i = 0; i < pixels; ++i) {
    double red = pq[TRY(samples.u16_be())];
    double green = pq[TRY(samples.u16_be())];
    double blue = pq[TRY(samples.u16_be())];
    Vector3 linear = apply_matrix3(matrix, {red, green, blue});
    // Alpha is not PQ-coded but scaled linearly, so code 65535 becomes 1.0 and 32768 about 0.5.
    float alpha = channels == 4 ? static_cast<float>(TRY(samples.u16_be())) / 65535.0f : 1.0f;
    std::uint64_t packed = TRY(hdr_pixel_to_f16(static_cast<float>(linear[0]), static_cast<float>(linear[1]),
                                                static_cast<float>(linear[2]), alpha));
    std::uint8_t* out = halves.data() + i * 2 * channels;
    // Writes the low 2*channels bytes of the packed value, least significant first: 6 bytes for
    // RGB and 8 for RGBA.
    for (std::uint32_t c = 0; c < 2 * channels; ++c) out[c] = static_cast<std::uint8_t>(packed >> (8 * c));
  }
  return {};
}

}  // namespace

Result<DecodedSource> decode_hdr_png(PngDecoder decoder, const ImportLimits& limits, const CancelFlag& cancel) {
  TRY(check_hdr_header(decoder, limits));
  Matrix3 matrix = TRY(primaries_matrix(decoder.header().cicp->color_primaries));
  // This is valid here only because check_hdr_header started the output and confirmed RGB or RGBA.
  bool alpha = decoder.output_format().color_type == kPngRgba;
  // No profile is attached and the working space is sRGB because convert_row already maps every
  // accepted set of primaries to linear sRGB.
  ColorDescription description{.icc_profile = std::nullopt,
                               .working_space = WorkingSpace::Srgb,
                               .layout = alpha ? ChannelLayout::Rgba : ChannelLayout::Rgb,
                               .sample_format = SampleFormat::F16,
                               .profile_assumed = false};
  std::uint32_t width = decoder.header().width;
  std::uint32_t height = decoder.header().height;
  SourceBuilder builder = TRY(new_source_builder(width, height, description, limits.decoded_budget));
  std::vector<double> pq = pq_lut();
  std::uint32_t channels = alpha ? 4 : 3;
  std::vector<std::uint8_t> codes(decoder.row_bytes());
  // Widening the width to size_t before multiplying keeps the row size from wrapping in 32 bits.
  std::vector<std::uint8_t> halves(std::size_t{width} * 2 * channels);
  for (std::uint32_t y = 0; y < height; ++y) {
    TRY(decoder.read_row(codes));
    // Cancellation is polled once per row, after the read and before the conversion.
    TRY(check_cancelled(cancel));
    TRY(convert_row(codes, halves, channels, pq, matrix));
    TRY(push_source_row(builder, halves));
  }
  // The decoder is finished after the last row, and a failure there fails the import.
  TRY(decoder.finish());
  return finish_source(std::move(builder));
}

}  // namespace quib
