/*
 * Turns a decoded AVIF picture into the rows of a decoded source. build_avif_source converts each
 * shown row from YUV to RGB and copies alpha from the YUV samples. write_output_row then
 * un-premultiplies the row if needed and packs it as bytes or 16-bit little-endian samples before
 * it is pushed to the builder. build_avif_hdr_source applies the gain map pixel by pixel and packs
 * four half floats instead. Both start with start_shown_rows, which sizes the builder and a reused
 * row buffer to the shown picture and computes the clean-aperture crop that maps shown positions
 * to decoded ones.
 */
#include "layer-photo/photo/heif/avif_rows.h"

#include <algorithm>
#include <vector>

#include "layer-photo/photo/heif/properties/clean_aperture.h"
#include "layer-photo/photo/heif/yuv/yuv_conversion.h"
#include "layer-photo/photo/heif/yuv/yuv_row_conversion.h"
#include "layer-photo/photo/raster_finishing.h"
#include "layer-core/color/hdr_samples.h"
#include "layer-core/raster/source_builder.h"

namespace quib {
namespace {

// The 16-bit value of v for a depth whose largest code is `Max`.
template <std::uint32_t Max>
std::uint16_t widen(std::uint32_t v) {
  // The scaling is rounded, so both ends map exactly. With Max 1023, v = 512 gives (33553920 +
  // 511) / 1023 = 32800, and v = 1023 gives 65535.
  return static_cast<std::uint16_t>((v * 65535u + Max / 2) / Max);
}

// Samples are written low byte first, with only samples 0 and 3 for gray, so out holds 4 or 8
// bytes a pixel.
template <std::uint32_t Max>
void write_wide(std::span<const RgbSamples> pixels, bool gray, std::span<std::uint8_t> out) {
  std::size_t at = 0;
  const auto put = [&](std::uint32_t v) {
    const std::uint16_t wide = widen<Max>(v);
    out[at++] = static_cast<std::uint8_t>(wide & 0xFF);
    out[at++] = static_cast<std::uint8_t>(wide >> 8);
  };
  for (const RgbSamples& pixel : pixels) {
    put(pixel[0]);
    if (!gray) {
      put(pixel[1]);
      put(pixel[2]);
    }
    put(pixel[3]);
  }
}

// Gray writes only samples 0 and 3, so out holds 2 or 4 bytes a pixel.
void write_bytes(std::span<const RgbSamples> pixels, bool gray, std::span<std::uint8_t> out) {
  std::size_t at = 0;
  for (const RgbSamples& pixel : pixels) {
    out[at++] = static_cast<std::uint8_t>(pixel[0]);
    if (!gray) {
      out[at++] = static_cast<std::uint8_t>(pixel[1]);
      out[at++] = static_cast<std::uint8_t>(pixel[2]);
    }
    out[at++] = static_cast<std::uint8_t>(pixel[3]);
  }
}

// The builder, the reused row buffer and the crop of one import's row loop.
struct ShownRows {
  SourceBuilder builder;
  std::vector<std::uint8_t> row;
  CleanApertureCrop crop;
};

Result<ShownRows> start_shown_rows(const YuvImage& image, const ItemProperties& properties, const ImageSize& shown,
                                   const ColorDescription& description, std::uint64_t bytes_per_pixel,
                                   std::uint64_t decoded_budget) {
  SourceBuilder builder = TRY(new_source_builder(shown.width, shown.height, description, decoded_budget));
  // The row length is computed in 64 bits, so width times bytes per pixel cannot wrap.
  std::vector<std::uint8_t> row = TRY(zeroed_buffer(std::uint64_t{shown.width} * bytes_per_pixel));
  const CleanApertureCrop crop = TRY(apply_clean_aperture(properties, image.width, image.height));
  return ShownRows{std::move(builder), std::move(row), crop};
}

}  // namespace

bool keeps_orientation(const ItemProperties& properties) {
  return properties.rotation == 0 && !properties.mirror;
}

Status write_output_row(std::span<RgbSamples> pixels, const OutputRowFormat& format, std::span<std::uint8_t> out) {
  // For 8, 10 and 12 bits, max is 255, 1023 and 4095.
  const std::uint32_t max = (1u << format.bit_depth) - 1;
  for (RgbSamples& pixel : pixels) {
    const std::uint32_t alpha = pixel[3];
    // Alpha is checked before un-premultiplying, so no colour is divided by an out-of-range alpha.
    if (alpha > max) return fail(kAvifSampleExceedsPrecision);
    if (!format.premultiplied) continue;
    for (std::size_t c = 0; c < 3; ++c) {
      // Each colour becomes round(c·max/alpha), clamped to max. At 8 bits, c = 64 with alpha = 128
      // gives (16320 + 64) / 128 = 128. Zero alpha gives black.
      pixel[c] = alpha == 0 ? 0 : static_cast<std::uint16_t>(std::min(max, (pixel[c] * max + alpha / 2) / alpha));
    }
  }
  switch (format.bit_depth) {
    case 8:
      write_bytes(pixels, format.gray, out);
      break;
    case 10:
      write_wide<1023>(pixels, format.gray, out);
      break;
    // Any depth other than 8 and 10 is packed as 12-bit.
    default:
      write_wide<4095>(pixels, format.gray, out);
      break;
  }
  return {};
}

Result<DecodedSource> build_avif_source(AvifPicture& picture, const ItemProperties& properties,
                                        const ImageSize& shown, const ColorDescription& description,
                                        std::uint64_t decoded_budget, const CancelFlag& cancel) {
  const YuvImage& shape = picture.shape();
  const bool gray = description.layout == ChannelLayout::GrayAlpha;
  // For example, RGBA at 10 bits takes 4·2 = 8 bytes a pixel, and gray at 8 bits takes 2.
  const std::uint64_t bytes_per_pixel = (gray ? 2 : 4) * (shape.bit_depth == 8 ? 1 : 2);
  ShownRows rows = TRY(start_shown_rows(shape, properties, shown, description, bytes_per_pixel, decoded_budget));
  const CleanApertureCrop& crop = rows.crop;
  const YuvConversion conversion = TRY(yuv_matrix_coefficients(shape.code_points, shape.chroma_layout));
  const OutputRowFormat format{.gray = gray, .bit_depth = shape.bit_depth, .premultiplied = shape.premultiplied};
  std::vector<RgbSamples> pixels(shown.width);
  for (std::uint32_t y = 0; y < shown.height; ++y) {
    TRY(check_cancelled(cancel));
    // Unrotated rows go through rows_around, which also serves a banded picture. A rotated or
    // mirrored row reads scattered source positions, so it needs the whole image, and whole_image
    // refuses a banded one.
    if (keeps_orientation(properties)) {
      // crop.y + y only grows, which keeps the top-down order a banded picture needs.
      const YuvRowsAround around = TRY(picture.rows_around(crop.y + y, cancel));
      yuv_row_to_rgb(conversion, around.image, around.row, crop.x, shape.bit_depth, pixels);
      const std::span<const YuvPixel> source = around.image.row(around.row).subspan(crop.x, shown.width);
      // Alpha comes from the YUV samples, overwriting the fourth place after conversion.
      for (std::uint32_t x = 0; x < shown.width; ++x) pixels[x][3] = source[x].alpha;
    } else {
      const YuvImage& image = picture.whole_image();
      for (std::uint32_t x = 0; x < shown.width; ++x) {
        const PixelPosition source = output_to_source_position(properties, crop, x, y);
        pixels[x] = yuv_sample_to_rgb_same_depth(conversion, image, source.x, source.y);
        pixels[x][3] = image.row(source.y)[source.x].alpha;
      }
    }
    // write_output_row changes pixels in place, which is harmless because every pixel is refilled
    // on the next row.
    TRY(write_output_row(pixels, format, rows.row));
    TRY(push_source_row(rows.builder, rows.row));
  }
  return finish_source(std::move(rows.builder));
}

Result<DecodedSource> build_avif_hdr_source(const YuvImage& image, const ItemProperties& properties,
                                            const ImageSize& shown, const DecodedGainMap& gain_map,
                                            const ColorDescription& description, std::uint64_t decoded_budget,
                                            const CancelFlag& cancel) {
  // Four half floats of 2 bytes each.
  constexpr std::uint64_t kBytesPerPixel = 8;
  ShownRows rows = TRY(start_shown_rows(image, properties, shown, description, kBytesPerPixel, decoded_budget));
  const YuvConversion conversion = TRY(yuv_matrix_coefficients(image.code_points, image.chroma_layout));
  for (std::uint32_t y = 0; y < shown.height; ++y) {
    TRY(check_cancelled(cancel));
    for (std::uint32_t x = 0; x < shown.width; ++x) {
      const PixelPosition source = output_to_source_position(properties, rows.crop, x, y);
      const std::array<float, 4> pixel = TRY(apply_avif_gainmap(gain_map, image, conversion, source.x, source.y));
      const std::uint64_t halves = TRY(hdr_pixel_to_f16(pixel[0], pixel[1], pixel[2], pixel[3]));
      for (std::size_t byte = 0; byte < kBytesPerPixel; ++byte) {
        // halves holds the four halves with red in the low bits, written out low byte first.
        rows.row[x * kBytesPerPixel + byte] = static_cast<std::uint8_t>(halves >> (8 * byte));
      }
    }
    TRY(push_source_row(rows.builder, rows.row));
  }
  return finish_source(std::move(rows.builder));
}

}  // namespace quib
